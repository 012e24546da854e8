// A small plugin module for the loader's tests. It writes each call the host makes into it to the
// settings variable "fakeCalls", so that tests read the order of the calls from the world.
// Compile definitions leave out or falsify one of the three entry points.
#include "PluginInterfaces.h"

#include <fstream>
#include <memory>
#include <string>

#if defined(_WIN32)
// A Windows module exports only what is marked, so there the hidden variant can be empty.
// Elsewhere both cases are spelled out, because the default visibility depends on the compiler's
// flags.
#define FAKE_VISIBLE __declspec(dllexport)
#define FAKE_HIDDEN
#else
#define FAKE_VISIBLE __attribute__((visibility("default")))
#define FAKE_HIDDEN __attribute__((visibility("hidden")))
#endif

#if defined(FAKE_WITHOUT_GETPLUGIN)
// A hidden getPlugin still links inside the module, so the exports table can point at it. Only a
// lookup by name from outside fails.
#define GETPLUGIN_VISIBILITY FAKE_HIDDEN
#else
#define GETPLUGIN_VISIBILITY FAKE_VISIBLE
#endif
#if defined(FAKE_WITHOUT_DELETEME)
#define DELETEME_VISIBILITY FAKE_HIDDEN
#else
#define DELETEME_VISIBILITY FAKE_VISIBLE
#endif
#if defined(FAKE_WITHOUT_EXPORTS)
#define EXPORTS_VISIBILITY FAKE_HIDDEN
#else
#define EXPORTS_VISIBILITY FAKE_VISIBLE
#endif

namespace fixture {

// Appends one call to the log, separated by a space: "onLoad" followed by "onUnload" gives "onLoad
// onUnload". The variable is registered again on each call, which relies on a repeated
// registration keeping the current text.
void record(CVarManagerWrapper& manager, const std::string& call) {
    CVarWrapper calls = manager.registerCvar("fakeCalls", "", "", false, false, 0, false, 0, false);
    const std::string before = calls.getStringValue();
    // The text travels as a console line, so it needs the quotes. Without them a log of two or
    // more words would be refused as more than one value.
    manager.executeCommand("fakeCalls \"" + (before.empty() ? call : before + " " + call) + "\"",
                           false);
}

class FakePlugin : public BakkesMod::Plugin::BakkesModPlugin,
                   public BakkesMod::Plugin::PluginSettingsWindow,
                   public BakkesMod::Plugin::PluginWindow {
public:
    FakePlugin() = default;
    FakePlugin(const FakePlugin&) = delete;
    FakePlugin& operator=(const FakePlugin&) = delete;
    ~FakePlugin() override {
        // The handle is empty if the host released the plugin before filling it in, and then there
        // is nowhere to record to.
        if (cvarManagerHandle) {
            record(*cvarManagerHandle, "destroyed");
        }
    }

    void onLoad() override {
        // Recorded first, so the log shows that onLoad began even if one of the later host calls
        // throws.
        record(*cvarManagerHandle, "onLoad");
        cvarManagerHandle->registerCvar("fakeHostFolder",
                                        gameWrapperHandle->GetBakkesModPath().string(), "", false,
                                        false, 0, false, 0, false);
        // The closure holds a bare pointer to this plugin, as does the one queued below. The host
        // has to drop both before the plugin is destroyed and its module unloaded.
        gameWrapperHandle->HookEvent("fake event", [this](std::string eventName) {
            record(*cvarManagerHandle, "event:" + eventName);
        });
        // The command waits in the queue, so the window does not open during onLoad but when the
        // host next runs the queue. The name in it must match menuName().
        gameWrapperHandle->Execute(
            [this](GameWrapper*) { cvarManagerHandle->executeCommand("openmenu fake;", true); });
    }
    void onUnload() override {
        record(*cvarManagerHandle, "onUnload");
        // A file outlives the world and its variables, so a test can still see that onUnload ran
        // after the host itself is gone.
        std::ofstream(gameWrapperHandle->GetBakkesModPath() / "unloaded") << "unloaded\n";
    }

    void renderSettingsPanel() override {}
    std::string pluginDisplayName() override { return "Fake"; }
    void setUiContext(std::uintptr_t) override {}
    void renderWindow() override {}
    std::string menuName() override { return "fake"; }
    std::string menuTitle() override { return "Fake"; }
    bool blocksInput() override { return false; }
    bool isActiveOverlay() override { return false; }
    void windowOpened() override { record(*cvarManagerHandle, "windowOpened"); }
    void windowClosed() override { record(*cvarManagerHandle, "windowClosed"); }
};

// The module's own reference to the plugin. The plugin lives until this one and the copies the
// host made are all released.
std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin> singleton;

} // namespace fixture

// Creates the plugin on the first call and returns the address of the module's pointer, so a
// caller shares ownership only by copying it. After deleteMe has emptied the pointer, the next
// call creates a new plugin.
extern "C" GETPLUGIN_VISIBILITY std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>* getPlugin() {
    if (!fixture::singleton) {
        fixture::singleton = std::make_shared<fixture::FakePlugin>();
    }
    return &fixture::singleton;
}

// Records after the release, so the log shows whether the host still held a copy.
extern "C" DELETEME_VISIBILITY void deleteMe() {
    if (!fixture::singleton) {
        return;
    }
    // The manager is copied out first, because the reset may destroy the plugin together with its
    // handle. If the module held the last reference, the destructor runs inside the reset and
    // "destroyed" is logged before "deleteMe".
    const std::shared_ptr<CVarManagerWrapper> manager = fixture::singleton->cvarManagerHandle;
    fixture::singleton.reset();
    if (manager) {
        fixture::record(*manager, "deleteMe");
    }
}

#if defined(FAKE_MISMATCHED_EXPORTS)
// In this variant deleteMe is still exported, but the exports table points at this other function,
// so just the comparison of the two can fail.
FAKE_HIDDEN void otherDeleteMe() {}
#define EXPORTED_DELETE_FUNCTION otherDeleteMe
#else
#define EXPORTED_DELETE_FUNCTION deleteMe
#endif

// Putting extern "C" directly on the declaration gives the constant external linkage and a plain
// name. A const object at namespace scope would otherwise be local to this source file, and the
// loader could not find it.
extern "C" EXPORTS_VISIBILITY const BakkesMod::Plugin::PluginInfo exports = {
    95, 0, __FILE__, "FakePlugin", "Fake", "1.0", 0, getPlugin, EXPORTED_DELETE_FUNCTION};
