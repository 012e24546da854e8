/*
 * Connects the plugin to the host: loading sets up the settings and the configuration file, then
 * hooks two game events that keep the stick values and dodge threshold current. Unloading and
 * saving are handed to configStore. The window callbacks only record the open state, which other
 * threads may read.
 */
#include "VarnixPlugin.h"

#include "input/StickSampling.h"
#include "platform/Files.h"
#include "settings/Settings.h"
#include "settings/SettingsTable.h"

namespace Varnix {

// Windows' own functions take only backslashes as separators everywhere in a path.
VarnixPlugin::VarnixPlugin()
    : cfgPath(std::filesystem::path(configRelativePath).make_preferred()) {}

void VarnixPlugin::onLoad() {
    refreshDodgeThreshold(*this);
    // Joined here because the host fills gameWrapperHandle only before onLoad; until then cfgPath
    // is relative.
    cfgPath = gameWrapperHandle->GetBakkesModPath() / cfgPath;
    registerSettings(*this);
    configStore.load(platform::narrowForFileFunctions);
    // Both hooks hold a bare this, so the plugin must outlive them.
    gameWrapperHandle->HookEvent(playerInputEvent,
                                 [this](std::string) { samplePlayerInput(*this); });
    gameWrapperHandle->HookEvent(dodgeThresholdEvent,
                                 [this](std::string) { refreshDodgeThreshold(*this); });
    gameWrapperHandle->Execute([this](GameWrapper*) {
        cvarManagerHandle->executeCommand(std::string("openmenu ") + windowMenuName + ";", true);
    });
}

void VarnixPlugin::onUnload() {
    configStore.unload();
}

void VarnixPlugin::saveConfig() {
    configStore.changed();
}

std::string VarnixPlugin::pluginDisplayName() {
    return menuTitle();
}
std::string VarnixPlugin::menuName() {
    return windowMenuName;
}
std::string VarnixPlugin::menuTitle() {
    return displayName;
}
bool VarnixPlugin::blocksInput() {
    return false;
}
bool VarnixPlugin::isActiveOverlay() {
    return false;
}
void VarnixPlugin::windowOpened() {
    windowOpen.set(true);
}
void VarnixPlugin::windowClosed() {
    windowOpen.set(false);
}

} // namespace Varnix
