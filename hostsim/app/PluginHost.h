// The host side: loads a plugin module the way the host does, hands it the world's handles,
// routes the console's menu commands to its window, and runs its frames.
#pragma once

#include "DynamicLibrary.h"
#include "sdk/World.h"

#include "PluginInterfaces.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string_view>

namespace hostsim {

// A loaded plugin module and its three entry points, found by name.
class PluginModule {
public:
    using PluginHandle = std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>;

    // Throws LoadError when the module cannot be loaded, lacks one of `exports`, `getPlugin`
    // and `deleteMe`, or its `exports` record points at other functions.
    explicit PluginModule(std::filesystem::path path);

    const BakkesMod::Plugin::PluginInfo& info() const { return *exports; }
    // Calls the module's create function, through `exports` as the host does.
    PluginHandle* getPlugin() const { return exports->initializeFunc(); }
    void deleteMe() const { exports->deleteFunc(); }
    const std::filesystem::path& path() const { return library.path(); }

private:
    DynamicLibrary library;
    const BakkesMod::Plugin::PluginInfo* exports;
};

// One plugin at a time on one world. Not itself thread-safe: load, unload and frames come from
// one thread, while the world's operations may come from any.
class PluginHost {
public:
    explicit PluginHost(std::filesystem::path hostFolder);
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    World& world() { return simulatedWorld; }

    // Loads the module, takes the host's copy of its plugin, fills the plugin's two handles and
    // calls onLoad. If onLoad throws, the plugin is released again (without onUnload) and the
    // exception goes on to the caller. Throws LoadError for a bad module and std::logic_error
    // when a plugin is already loaded.
    void load(const std::filesystem::path& modulePath);
    // Calls onUnload, forgets the plugin's closures, drops the host's copies, calls deleteMe and
    // closes the module. Throws std::logic_error when no plugin is loaded.
    void unload();
    bool isLoaded() const { return module != nullptr; }

    // All null while no plugin is loaded; the windows also when the plugin has none.
    const BakkesMod::Plugin::PluginInfo* pluginInfo() const;
    BakkesMod::Plugin::BakkesModPlugin* plugin() const { return loadedPlugin.get(); }
    BakkesMod::Plugin::PluginWindow* window() const { return pluginWindow.get(); }
    BakkesMod::Plugin::PluginSettingsWindow* settingsWindow() const {
        return pluginSettingsWindow.get();
    }
    // Whether the plugin's window is open, by openmenu, closemenu and togglemenu.
    bool windowOpen() const { return windowIsOpen.load(); }

    void runConsoleLine(std::string_view line) { simulatedWorld.runConsoleLine(line); }
    void deliverEvent(std::string_view eventName) { simulatedWorld.deliverEvent(eventName); }
    // Starts one UI frame: runs the closures the plugin queued with Execute.
    void beginFrame();

private:
    // openmenu, closemenu and togglemenu. Only a change of the window's state reaches the
    // plugin: opening an open window calls nothing.
    bool handleMenu(MenuVerb verb, std::string_view menuName);
    // Everything unload does after onUnload.
    void release();

    World simulatedWorld;
    std::unique_ptr<PluginModule> module;
    PluginModule::PluginHandle loadedPlugin;
    std::shared_ptr<BakkesMod::Plugin::PluginWindow> pluginWindow;
    std::shared_ptr<BakkesMod::Plugin::PluginSettingsWindow> pluginSettingsWindow;
    std::atomic<bool> windowIsOpen{false};
};

} // namespace hostsim
