// Drags on the settings page, made as a player makes them: the mouse pressed on a control and moved
// over UI frames of the host's, each calling the overlay window and the settings page. What the
// file holds during a drag, at its end, after a kill, and when a host call fails in the save.
#include "ImGuiAcrossReleases.h"
#include "PluginFixture.h"

#include <imgui.h>

#include <optional>
#include <string>

namespace Varnix::testing {
namespace {

// Where the settings page's first control, the window's x position, sits on the host's page.
const ImVec2 xPositionControl(20, 12);

class DragSaveTest : public PluginTest {
protected:
    DragSaveTest() : ui(ImVec2(800, 600)) {}

    void start() {
        load();
        plugin->setUiContext(ui.address());
    }

    // One host UI frame: the overlay window if it is open, then the settings page if it is shown,
    // with the mouse where given.
    void frame(ImVec2 mouse, bool down, bool pageShown = true) {
        testsupport::sendMouse(ImGui::GetIO(), mouse, down);
        ImGui::NewFrame();
        if (plugin->windowOpen.get()) {
            plugin->renderWindow();
        }
        if (pageShown) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(600, 500));
            ImGui::Begin("Plugins", nullptr, ImGuiWindowFlags_NoTitleBar);
            plugin->renderSettingsPanel();
            ImGui::End();
        }
        ImGui::Render();
    }

    // Presses on the x position's control and moves right over frames frames, the last one
    // without the settings page if so asked; the mouse stays down.
    void dragRight(int frames, bool lastFrameHidesThePage = false) {
        frame(xPositionControl, false);
        for (int step = 1; step <= frames; ++step) {
            const bool last = step == frames;
            frame(ImVec2(xPositionControl.x + 10.0f * static_cast<float>(step), xPositionControl.y),
                  true, !(last && lastFrameHidesThePage));
        }
    }

    // The stored file as a save of the variables' current values writes it.
    std::string storedNow() const { return readFile(hostFolder.cfgFile()).value_or(""); }
    std::string xLine() const {
        return "varnixWinXPos \"" + world.variableText("varnixWinXPos").value_or("") + "\"";
    }
    bool storesTheCurrentX() const { return storedNow().find(xLine()) != std::string::npos; }

    TestUiContext ui;
};

TEST_F(DragSaveTest, TheFileGetsADragsLatestWhenAFrameWithoutAChangeEndsItAndAConsoleChangeAtOnce) {
    start();
    world.setVariable("varnixWinXPos", "5");
    const std::string before = storedNow();
    dragRight(6);
    ASSERT_NE("5", world.variableText("varnixWinXPos").value_or("5"))
        << "the drag never moved the value";
    EXPECT_EQ(before, storedNow()) << "during the drag";
    // The mouse let go, then a whole frame without a change.
    frame(ImVec2(80, 12), false);
    frame(ImVec2(80, 12), false);
    EXPECT_TRUE(storesTheCurrentX()) << storedNow();

    dragRight(3);
    // A change outside the UI calls, as from the console, is stored at once with the drag's.
    world.setVariable("varnixScale", "2.0");
    EXPECT_TRUE(storesTheCurrentX()) << storedNow();
    EXPECT_NE(std::string::npos, storedNow().find("varnixScale \"2.0\""));

    dragRight(3);
    plugin->onUnload();
    EXPECT_TRUE(storesTheCurrentX()) << storedNow();
}

// In place a reader can catch a write half copied, so a drag writes a file with a second name
// once, when it ends.
TEST_F(DragSaveTest, AFileWithASecondNameIsWrittenInPlaceOnceADragEnds) {
    const std::filesystem::path backup = hostFolder.cfgFolder() / "backup.cfg";
    start();
    plugin->onUnload();
    std::filesystem::create_hard_link(hostFolder.cfgFile(), backup);
    const std::optional<std::string> before = readFile(backup);
    dragRight(6);
    EXPECT_EQ(before, readFile(backup)) << "during the drag";
    frame(ImVec2(80, 12), false);
    frame(ImVec2(80, 12), false);
    EXPECT_TRUE(storesTheCurrentX()) << storedNow();
    EXPECT_EQ(readFile(hostFolder.cfgFile()), readFile(backup));
}

#if !defined(_WIN32)
// The overlay closed, a drag of the window's x position whose last frame hides the settings page:
// no UI call of the plugin's follows, so the burst's end never comes. A kill of the game then still
// keeps the drag's last value, and the next start has it.
TEST_F(DragSaveTest, ADragsLastFrameSurvivesAKillWithNoUiCallAfterIt) {
    ASSERT_TRUE(inChild([&] {
        start();
        world.setVariable("varnixWinXPos", "40");
        plugin->windowClosed();
        dragRight(4, true);
        // Ends as a kill does: no frame, no onUnload, no destructor.
        return world.variableText("varnixWinXPos").value_or("40") != "40";
    }));
    EXPECT_NE(std::string::npos, storedNow().find("varnixWinXPos \"40\""))
        << "the burst's end never came";
    load();
    EXPECT_NE(40.0f, plugin->winXPos.get());
    EXPECT_NE(std::string::npos, storedNow().find(xLine())) << storedNow();
    EXPECT_EQ(1, entryCount(hostFolder.cfgFolder()));
}
#endif

// A host call that throws in the save made at a burst's end passes on to the host from the UI
// call that ends it; the file keeps what it held, and the next change saves them all.
TEST_F(DragSaveTest, AHostCallThrowingInABurstsSaveReachesTheHostAndLaterSavesStillRun) {
    start();
    plugin->windowOpened();
    world.setVariable("varnixWinXPos", "3");
    const std::string before = storedNow();
    dragRight(3);
    // The page hidden: the overlay window's next call after this frame's is a whole frame after
    // the drag's last change, and ends the burst. Outside a match it draws nothing.
    frame(ImVec2(50, 12), false, false);
    world.failNext("CVarWrapper::getStringValue");
    ImGui::NewFrame();
    EXPECT_THROW(plugin->renderWindow(), hostsim::HostFault);
    ImGui::Render();
    EXPECT_EQ(before, storedNow());

    world.setVariable("varnixShowNums", "0");
    EXPECT_TRUE(storesTheCurrentX()) << storedNow();
    EXPECT_NE(std::string::npos, storedNow().find("varnixShowNums \"0\""));
}

} // namespace
} // namespace Varnix::testing
