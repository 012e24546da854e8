// The plugin object: every piece of the plugin's state, and its answers to the host's interfaces.
#pragma once

#include "Relaxed.h"
#include "host/PluginInterfaces.h"
#include "settings/ConfigStore.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace Varnix {

// The plugin's identity, written once here; the version comes from the build.
// The host's plugin interface the description record is built for.
inline constexpr std::int32_t pluginApiVersion = 95;
inline constexpr const char* className = "VarnixPlugin";
// The name the host shows for the plugin, and the overlay window's title.
inline constexpr const char* displayName = "Varnix";
// The overlay window's name in the host's menu commands.
inline constexpr const char* windowMenuName = "varnix";
// The configuration file, under the host's folder, with the platform's separator once made a
// path.
inline constexpr const char* configRelativePath = "cfg/varnix.cfg";

inline constexpr LinearColor opaqueWhite{1, 1, 1, 1};

class VarnixPlugin : public BakkesMod::Plugin::BakkesModPlugin,
                     public BakkesMod::Plugin::PluginSettingsWindow,
                     public BakkesMod::Plugin::PluginWindow {
public:
    VarnixPlugin();
    ~VarnixPlugin() override = default;
    VarnixPlugin(const VarnixPlugin&) = delete;
    VarnixPlugin& operator=(const VarnixPlugin&) = delete;

    // BakkesModPlugin, in VarnixPlugin.cpp
    void onLoad() override;
    void onUnload() override;

    // PluginSettingsWindow: the panel in ui/SettingsPanel.cpp, the names in VarnixPlugin.cpp,
    // setUiContext (shared with PluginWindow) in ui/OverlayWindow.cpp
    void renderSettingsPanel() override;
    std::string pluginDisplayName() override;
    void setUiContext(std::uintptr_t context) override;

    // PluginWindow: drawing in ui/OverlayWindow.cpp, names and flags in VarnixPlugin.cpp
    void renderWindow() override;
    std::string menuName() override;
    std::string menuTitle() override;
    bool blocksInput() override;
    bool isActiveOverlay() override;
    void windowOpened() override;
    void windowClosed() override;

    // Rewrites the configuration file with the values the host holds; never reports a failure
    // and never waits for another thread's save. Flushed to the disk at once, unless it is asked
    // for during a UI call: then the burst's end flushes it (settings/ConfigStore.h).
    void saveConfig();
    // Lays out and draws one frame of the overlay window. In ui/OverlayWindow.cpp.
    void drawOverlay();

    // The fields, in declaration order. Pixels are the host display's, x right and y down.
    Relaxed<bool> windowOpen{false};                // whether the overlay window is open; false
    Relaxed<float> winXPos{0};                      // x of the stick box centre, pixels; 0
    Relaxed<float> winYPos{0};                      // y of the stick box centre, pixels; 0
    Relaxed<float> windowWidth{0};                  // overlay window width, pixels; 0
    Relaxed<float> windowHeight{0};                 // overlay window height, pixels; 0
    Relaxed<float> displayWidth{100};               // last seen display width, pixels; 100
    Relaxed<float> displayHeight{100};              // last seen display height, pixels; 100
    Relaxed<float> scale{1};                        // user scale factor; 1
    Relaxed<float> finalScale{1};                   // scale * displayHeight / 1000; 1
    Relaxed<float> boxHalfSize{1};                  // half the side of the stick box, pixels; 1
    Relaxed<bool> showNums{true};                   // draw the "X: " and "Y: " read-outs; true
    RelaxedColor stickBorderColor{opaqueWhite};     // stick box outline; opaque white
    RelaxedColor stickLocationColor{opaqueWhite};   // stick dot and read-outs; opaque white
    RelaxedColor dodgeDeadzoneColor{opaqueWhite};   // deadzone diamond; opaque white
    Relaxed<float> stickX{0};                       // latest horizontal stick value, box units; 0
    Relaxed<float> stickY{0};                       // latest vertical stick value, box units, up; 0
    Relaxed<float> stickLocationSize{5};            // stick dot radius, percent of boxHalfSize; 5
    Relaxed<float> dodgeThreshold{0};               // the game's dodge input threshold; 0
    Relaxed<float> deadzoneShrink{0};               // subtracted from dodgeThreshold when drawn; 0
    Relaxed<bool> showDodgeDeadzoneBorder{true};    // outline instead of a filled deadzone; true
    Relaxed<float> dodgeDeadzoneBorderThickness{1}; // outline thickness before scaling; 1
    Relaxed<float> dodgeDeadzoneCrossedAlpha{0.1f}; // alpha of the red or green tint; 0.1
    std::filesystem::path cfgPath; // configuration file; configRelativePath, absolute after onLoad

    // The configuration file's owner; bookkeeping, not a setting.
    ConfigStore configStore{*this};
};

} // namespace Varnix
