// The interfaces through which the host calls into a plugin. The order of the virtual operations
// is part of the binary interface with the host and must not change.
#pragma once

#include "Records.h"
#include "Wrappers.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace BakkesMod::Plugin {

class BakkesModPlugin {
public:
    BakkesModPlugin() = default;
    BakkesModPlugin(const BakkesModPlugin&) = default;
    BakkesModPlugin(BakkesModPlugin&&) = default;
    BakkesModPlugin& operator=(const BakkesModPlugin&) = default;
    BakkesModPlugin& operator=(BakkesModPlugin&&) = default;

    virtual void onLoad() {}
    virtual void onUnload() {}

    // Filled by the host before it calls onLoad; the plugin never assigns them.
    std::shared_ptr<CVarManagerWrapper> cvarManagerHandle;
    std::shared_ptr<GameWrapper> gameWrapperHandle;

protected:
    // The plugin object is destroyed through PluginSettingsWindow, never through this base.
    ~BakkesModPlugin() = default;
};

class PluginSettingsWindow {
public:
    virtual ~PluginSettingsWindow() = default;
    virtual void renderSettingsPanel() = 0;
    virtual std::string pluginDisplayName() = 0;
    // context: the address of the host's ImGuiContext.
    virtual void setUiContext(std::uintptr_t context) = 0;
};

class PluginWindow {
public:
    virtual void renderWindow() = 0;
    virtual std::string menuName() = 0;
    virtual std::string menuTitle() = 0;
    virtual void setUiContext(std::uintptr_t context) = 0;
    virtual bool blocksInput() = 0;
    virtual bool isActiveOverlay() = 0;
    virtual void windowOpened() = 0;
    virtual void windowClosed() = 0;

protected:
    ~PluginWindow() = default;
};

// The description record a plugin module exports as `exports`.
struct PluginInfo {
    std::int32_t apiBuildVersion; // fixed per plugin
    std::int32_t filler;          // alignment, 0
    const char* fileName;         // source file that declares the plugin
    const char* className;
    const char* pluginName;
    const char* pluginVersion;
    std::uint64_t pluginType; // 0
    std::shared_ptr<BakkesModPlugin>* (*initializeFunc)();
    void (*deleteFunc)();
};

static_assert(sizeof(void*) == 8, "the host's binary interface is 64-bit");
static_assert(sizeof(PluginInfo) == 64);
static_assert(offsetof(PluginInfo, fileName) == 8);
static_assert(offsetof(PluginInfo, className) == 16);
static_assert(offsetof(PluginInfo, pluginName) == 24);
static_assert(offsetof(PluginInfo, pluginVersion) == 32);
static_assert(offsetof(PluginInfo, pluginType) == 40);
static_assert(offsetof(PluginInfo, initializeFunc) == 48);
static_assert(offsetof(PluginInfo, deleteFunc) == 56);

} // namespace BakkesMod::Plugin
