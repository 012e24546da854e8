// Loading plugin modules through the platform's loader, their lifecycle and their window.
#include "app/PluginHost.h"
#include "BuiltFiles.h"
#include "TestFiles.h"
#include "app/ModuleImage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using hostsim::HostFault;
using hostsim::LoadError;
using hostsim::PluginHost;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// One of the fake plugin modules built beside this program.
std::string fakePlugin(const char* file) {
    return besideThisProgram(file).string();
}

class PluginHostTest : public ::testing::Test {
protected:
    PluginHostTest() {
        host.world().setErrorSink(
            [this](std::string_view message) { errors.emplace_back(message); });
    }

    // "(none)" means that fakeCalls was never registered, so no plugin has recorded anything in
    // this world.
    std::string calls() { return host.world().variableText("fakeCalls").value_or("(none)"); }

    // The order of these members matters. The host is built from the folder's path, and it is
    // destroyed first, so a plugin it still holds can write its file and report errors while the
    // folder and the list exist.
    ScratchFolder folder;
    std::vector<std::string> errors;
    PluginHost host{folder.path()};
};

TEST_F(PluginHostTest, BadModulesAreRefusedNamingWhatIsWrong) {
    const struct {
        std::string path;
        const char* problem;
    } cases[] = {
        {"/nonexistent/plugin.so", "cannot load the module"},
        {fakePlugin(FAKE_PLUGIN_WITHOUT_GETPLUGIN_FILE), "does not export \"getPlugin\""},
        {fakePlugin(FAKE_PLUGIN_WITHOUT_DELETEME_FILE), "does not export \"deleteMe\""},
        {fakePlugin(FAKE_PLUGIN_WITHOUT_EXPORTS_FILE), "does not export \"exports\""},
        {fakePlugin(FAKE_PLUGIN_MISMATCHED_EXPORTS_FILE), "does not point at its deleteMe"},
    };
    for (const auto& [path, problem] : cases) {
        SCOPED_TRACE(path);
        try {
            host.load(path);
            // Records a failure without leaving the test, so the remaining modules are still
            // tried.
            ADD_FAILURE() << "loaded";
        } catch (const LoadError& error) {
            EXPECT_THAT(error.what(), AllOf(HasSubstr(problem), HasSubstr(path)));
        }
        // A refused module leaves the host empty, which lets the next row use the same host.
        EXPECT_FALSE(host.isLoaded());
    }
    // No refused module got as far as onLoad, which would have recorded itself.
    EXPECT_EQ(calls(), "(none)");
}

// A module cut short would be mapped past its end, and the host would die of a bus error at the
// first touch of a missing page.
TEST_F(PluginHostTest, AModuleCutShortIsRefusedBeforeTheLoaderMapsIt) {
    // value() throws if the module cannot be read, so the test cannot go on with empty content.
    const std::string whole = readFile(fakePlugin(FAKE_PLUGIN_FILE)).value();
    EXPECT_EQ(std::nullopt, hostsim::moduleTruncation(whole));
    const std::filesystem::path cut = folder.path() / "cut-plugin";
    // The cuts range from five bytes to a single missing byte, so the check meets headers cut
    // short as well as complete headers whose contents are missing.
    for (const std::size_t size : {std::size_t{5}, std::size_t{64}, std::size_t{1000},
                                   std::size_t{4096}, whole.size() / 2, whole.size() - 1}) {
        SCOPED_TRACE(size);
        // The temporary stream is closed at the end of this statement, so the cut file is fully
        // written before the host opens it. Truncation removes the longer or shorter cut of the
        // pass before.
        std::ofstream(cut, std::ios::binary | std::ios::trunc) << whole.substr(0, size);
        try {
            host.load(cut);
            ADD_FAILURE() << "loaded";
        } catch (const LoadError& error) {
            const std::string refusal =
                cut.string() + ": truncated module (" + std::to_string(size) + " bytes of the ";
            const std::string message = error.what();
            // An ASSERT, because the number is parsed from the text right after this prefix and
            // would be meaningless without it.
            ASSERT_THAT(message, ::testing::StartsWith(refusal));
            // What the headers read so far place in the file: past the cut, never past the whole
            // file, and the whole file once only its last byte is missing.
            const std::size_t described = std::stoul(message.substr(refusal.size()));
            EXPECT_GT(described, size);
            EXPECT_LE(described, whole.size());
            // With one byte missing the full size is known, so the entire message can be checked.
            // A module of 20000 bytes would give "(19999 bytes of the 20000 its headers
            // describe)".
            if (size == whole.size() - 1) {
                EXPECT_EQ(refusal + std::to_string(whole.size()) + " its headers describe)",
                          message);
            }
        }
        EXPECT_FALSE(host.isLoaded());
    }
    // What is not a module at all is the loader's to name.
    EXPECT_EQ(std::nullopt, hostsim::moduleTruncation("a text, not a module"));
    EXPECT_EQ(calls(), "(none)");
}

TEST_F(PluginHostTest, LoadFillsTheHandlesThenCallsOnLoad) {
    host.load(fakePlugin(FAKE_PLUGIN_FILE));
    // The checks below go through the plugin pointer, so the test stops here if nothing was
    // loaded.
    ASSERT_TRUE(host.isLoaded());
    EXPECT_EQ(calls(), "onLoad");
    // The plugin registers this variable in onLoad from its own gameWrapperHandle, which shows
    // that the handles were filled in before the call.
    EXPECT_EQ(host.world().variableText("fakeHostFolder"), folder.path().string());
    // Compares the pointers, so the plugin must hold the world's own manager and not another one.
    EXPECT_EQ(host.plugin()->cvarManagerHandle, host.world().cvarManager());
    EXPECT_EQ(host.plugin()->gameWrapperHandle, host.world().gameWrapper());
    EXPECT_STREQ(host.pluginInfo()->className, "FakePlugin");
    EXPECT_EQ(host.pluginInfo()->apiBuildVersion, 95);
    // Found across the module boundary although the module hides its type information.
    ASSERT_NE(host.window(), nullptr);
    ASSERT_NE(host.settingsWindow(), nullptr);
    EXPECT_EQ(host.window()->menuName(), "fake");
    EXPECT_EQ(host.settingsWindow()->pluginDisplayName(), "Fake");
    // A second load is refused and does not replace the first plugin, so a caller has to unload
    // before loading again.
    EXPECT_THROW(host.load(fakePlugin(FAKE_PLUGIN_FILE)), std::logic_error);
}

TEST_F(PluginHostTest, UnloadReleasesThePluginAndItsClosures) {
    host.load(fakePlugin(FAKE_PLUGIN_FILE));
    host.deliverEvent("fake event");
    // No frame has run since the load, so the closure queued by onLoad is still waiting and the
    // unload has to drop it.
    host.unload();
    // "destroyed" before "deleteMe": the host had dropped its copies when deleteMe released
    // the last one.
    EXPECT_EQ(calls(), "onLoad event:fake event onUnload destroyed deleteMe");
    EXPECT_FALSE(host.isLoaded());
    EXPECT_EQ(host.plugin(), nullptr);
    EXPECT_EQ(host.window(), nullptr);
    EXPECT_EQ(host.pluginInfo(), nullptr);
    // The log can be read after the unload because fakeCalls belongs to the world, but hooks and
    // queued closures point into the module and must be gone.
    EXPECT_EQ(host.world().hookCount("fake event"), 0u);
    EXPECT_EQ(host.world().queuedClosures(), 0u);
    EXPECT_THROW(host.unload(), std::logic_error);

    host.load(fakePlugin(FAKE_PLUGIN_FILE));
    // The second load creates a new plugin in the same world, so its "onLoad" is added to the old
    // log.
    EXPECT_EQ(calls(), "onLoad event:fake event onUnload destroyed deleteMe onLoad");
}

TEST_F(PluginHostTest, MenuCommandsOpenAndCloseThePluginWindow) {
    host.load(fakePlugin(FAKE_PLUGIN_FILE));
    // onLoad has only queued the command, so the window is still closed.
    EXPECT_FALSE(host.windowOpen());
    host.beginFrame(); // runs the plugin's queued "openmenu fake;"
    EXPECT_TRUE(host.windowOpen());
    // The calls column holds the log since the load. Opening an open window or closing a closed
    // one adds nothing, so the first step still shows the single windowOpened from the frame
    // above.
    const struct {
        const char* line;
        bool open;
        const char* calls;
    } steps[] = {
        {"openmenu fake", true, "onLoad windowOpened"},
        {"closemenu fake", false, "onLoad windowOpened windowClosed"},
        {"closemenu fake", false, "onLoad windowOpened windowClosed"},
        {"togglemenu fake", true, "onLoad windowOpened windowClosed windowOpened"},
        {"togglemenu fake", false, "onLoad windowOpened windowClosed windowOpened windowClosed"},
        {"openmenu other", false, "onLoad windowOpened windowClosed windowOpened windowClosed"},
    };
    for (const auto& [line, open, expected] : steps) {
        SCOPED_TRACE(line);
        host.runConsoleLine(line);
        EXPECT_EQ(host.windowOpen(), open);
        EXPECT_EQ(calls(), expected);
    }
    // A repeated open or close is not an error. Only the unknown menu name was reported.
    EXPECT_THAT(errors, ElementsAre("no window has the menu name \"other\""));

    host.unload();
    // With the plugin gone its menu name is unknown again, and the command is reported like any
    // other wrong name.
    host.runConsoleLine("openmenu fake");
    EXPECT_FALSE(host.windowOpen());
    EXPECT_EQ(errors.back(), "no window has the menu name \"fake\"");
}

TEST_F(PluginHostTest, AFailedOnLoadReleasesThePlugin) {
    // Execute is the last host call in onLoad, so the fault strikes after the plugin has recorded
    // itself and hooked its event. The failed load has to undo both the hook and the plugin.
    host.world().failNext("GameWrapper::Execute");
    EXPECT_THROW(host.load(fakePlugin(FAKE_PLUGIN_FILE)), HostFault);
    EXPECT_FALSE(host.isLoaded());
    // onUnload is missing from the log: a plugin whose onLoad threw is released without it.
    EXPECT_EQ(calls(), "onLoad destroyed deleteMe");
    EXPECT_EQ(host.world().hookCount("fake event"), 0u);
}

TEST(PluginHostLifetimeTest, TheHostUnloadsAPluginItStillHolds) {
    ScratchFolder folder;
    {
        // The inner block destroys the host, with the plugin still loaded, before the check below.
        PluginHost host(folder.path());
        host.load(fakePlugin(FAKE_PLUGIN_FILE));
    }
    // The world went with the host, so the file written by onUnload is the sign that is left.
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "unloaded"));
}

} // namespace
