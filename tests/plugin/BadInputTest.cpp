// Values no sensible host or user would give still leave the game running: no crash, no
// assertion of the library, and a configuration file of eleven lines.
#include "FloatChecks.h"
#include "HostFrames.h"
#include "ImGuiAcrossReleases.h"
#include "PluginFixture.h"
#include "input/StickSampling.h"
#include "settings/SettingsTable.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace Varnix::testing {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

class BadInputTest : public PluginTest {
protected:
    BadInputTest() : ui(ImVec2(800, 600)) {
        load();
        plugin->setUiContext(ui.address());
    }

    // One host frame with the overlay and the settings page, the display size as given, even
    // where the library's own frame would refuse it.
    // The plugin's window sees the display given; the library's own frame and the host's window
    // a sound one, as the library refuses any other when its frame begins.
    void frame(ImVec2 display = ImVec2(800, 600)) {
        ImGui::GetIO().DisplaySize = ImVec2(800, 600);
        ImGui::NewFrame();
        ImGui::GetIO().DisplaySize = display;
        plugin->renderWindow();
        ImGui::GetIO().DisplaySize = ImVec2(800, 600);
        ImGui::Begin("Plugins");
        plugin->renderSettingsPanel();
        ImGui::End();
        ImGui::Render();
    }

    void expectElevenLines() {
        const std::vector<std::string> lines =
            storedLines(readFile(hostFolder.cfgFile()).value_or(""));
        ASSERT_EQ(settingsTable.size(), lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(0u, lines[i].rfind(std::string(settingsTable[i].name) + " \"", 0))
                << lines[i];
            EXPECT_TRUE(lines[i].ends_with('"')) << lines[i];
        }
    }

    TestUiContext ui;
};

TEST_F(BadInputTest, StickAndThresholdValues) {
    // A stored file, which sampling must leave alone.
    ASSERT_TRUE(world.setVariable("varnixScale", "2"));
    const std::optional<std::string> stored = readFile(hostFolder.cfgFile());
    ASSERT_TRUE(stored.has_value());

    // Each value goes in as the threshold and then in three samples: (value, value, value),
    // (0.5, value, 1), which folds with the threshold as the shrink, and (value, 0.25, 0.5).
    struct Case {
        float value;
        float foldedX, foldedShrink; // after the first sample
        float lastX;                 // after the third
    };
    const Case cases[] = {
        {nan, nan, 0, nan},
        {inf, 1, inf, inf},
        {-inf, -1, -inf, -inf},
        {0.0f, 0.0f, 0, 0.5f},   // no horizontal input: the fold value is the x
        {-0.0f, -0.0f, 0, 0.5f}, // -0 is no input too
        {1e-40f, 1e-40f, 0, 1e-40f},
        {-1e-40f, -1e-40f, 0, -1e-40f},
        {1e30f, 1, 1e30f, 1e30f},
        {-1e30f, -1, -1e30f, -1e30f},
    };
    const auto expectFrameDrawn = [this, &stored] {
        frame();
        for (const char* title : {"Varnix", "Plugins"}) {
            const ImGuiWindow* window = ImGui::FindWindowByName(title);
            ASSERT_NE(nullptr, window) << title;
            EXPECT_TRUE(window->Active) << title;
            EXPECT_GT(window->DrawList->VtxBuffer.Size, 0) << title;
        }
        EXPECT_EQ(600, plugin->displayHeight.get());
        EXPECT_FLOAT_EQ(0.6f * 2, plugin->finalScale.get());
        EXPECT_EQ(stored, readFile(hostFolder.cfgFile()));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        GamepadSettings settings;
        settings.dodgeInputThreshold = c.value;
        world.setGamepadSettings(settings);
        world.deliverEvent(dodgeThresholdEvent);
        testsupport::expectIdentical(c.value, plugin->dodgeThreshold.get(), "dodgeThreshold");

        sample(c.value, c.value, c.value);
        testsupport::expectIdentical(c.foldedX, plugin->stickX.get(), "stickX");
        testsupport::expectIdentical(c.value, plugin->stickY.get(), "stickY");
        testsupport::expectIdentical(c.foldedShrink, plugin->deadzoneShrink.get(),
                                     "deadzoneShrink");
        expectFrameDrawn();

        sample(0.5f, c.value, 1);
        testsupport::expectIdentical(1, plugin->stickX.get(), "stickX");
        testsupport::expectIdentical(c.value, plugin->stickY.get(), "stickY");
        testsupport::expectIdentical(c.value, plugin->deadzoneShrink.get(), "deadzoneShrink");
        expectFrameDrawn();

        sample(c.value, 0.25f, 0.5f);
        testsupport::expectIdentical(c.lastX, plugin->stickX.get(), "stickX");
        testsupport::expectIdentical(0.25f, plugin->stickY.get(), "stickY");
        testsupport::expectIdentical(0, plugin->deadzoneShrink.get(), "deadzoneShrink");
        expectFrameDrawn();
        testsupport::expectIdentical(c.value, plugin->dodgeThreshold.get(), "dodgeThreshold");
    }
    // What the unload writes: the eleven settings, untouched by any of it.
    plugin->onUnload();
    expectElevenLines();
    EXPECT_EQ(stored, readFile(hostFolder.cfgFile()));
}

TEST_F(BadInputTest, DisplaySizes) {
    const struct {
        ImVec2 size;
        bool drawn; // only a finite, non-negative size
    } cases[] = {
        {{0, 0}, true},           {{-800, -600}, false}, {{nan, nan}, false},
        {{1e30f, 1e30f}, true},   {{inf, inf}, false},   {{800, 0}, true},
        {{1e-40f, 1e-40f}, true}, {{-1, 600}, false},    {{800, nan}, false},
    };
    const auto expectSoundFrame = [this] {
        frame();
        const ImGuiWindow* window = ImGui::FindWindowByName("Varnix");
        ASSERT_NE(nullptr, window);
        EXPECT_TRUE(window->Active);
        EXPECT_GT(window->DrawList->VtxBuffer.Size, 0);
        EXPECT_EQ(800, plugin->displayWidth.get());
        EXPECT_EQ(600, plugin->displayHeight.get());
        EXPECT_FLOAT_EQ(0.6f, plugin->finalScale.get());
        EXPECT_FLOAT_EQ(120, plugin->windowWidth.get());
        EXPECT_FLOAT_EQ(30, plugin->boxHalfSize.get());
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size.x << " x " << c.size.y);
        expectSoundFrame();
        frame(c.size);
        frame(c.size);
        EXPECT_EQ(c.drawn, ImGui::FindWindowByName("Varnix")->Active);
        if (c.drawn) {
            testsupport::expectIdentical(c.size.x, plugin->displayWidth.get(), "displayWidth");
            testsupport::expectIdentical(c.size.y, plugin->displayHeight.get(), "displayHeight");
        } else {
            // The panel's bounds go on from the last frame drawn.
            EXPECT_EQ(800, plugin->displayWidth.get());
            EXPECT_EQ(600, plugin->displayHeight.get());
            EXPECT_FLOAT_EQ(0.6f, plugin->finalScale.get());
            EXPECT_FLOAT_EQ(120, plugin->windowWidth.get());
            EXPECT_FLOAT_EQ(30, plugin->boxHalfSize.get());
        }
    }
    expectSoundFrame();
    EXPECT_EQ(600, plugin->displayHeight.get());
    // Display sizes are no settings: nothing was saved.
    EXPECT_FALSE(readFile(hostFolder.cfgFile()));
}

TEST_F(BadInputTest, SettingsOutsideEveryRange) {
    const std::vector<std::string> texts = {"0",   "-1",  "1e30", "-1e30",
                                            "nan", "inf", "-inf", "1e-40"};
    for (const Setting& setting : settingsTable) {
        for (const std::string& text : texts) {
            const std::string value =
                std::holds_alternative<RelaxedColor VarnixPlugin::*>(setting.field)
                    ? "(" + text + ", " + text + ", " + text + ", " + text + ")"
                    : text;
            SCOPED_TRACE(std::string(setting.name) + " " + value);
            ASSERT_TRUE(world.setVariable(setting.name, value));
            frame();
            frame();
            expectElevenLines();
        }
        world.setVariable(setting.name, setting.defaultText);
    }
}

TEST_F(BadInputTest, ValueTextsThatNoControlWouldWrite) {
    const std::string texts[] = {
        "1\"; varnixScale \"3",
        "2\r\nvarnixScale 4\nsay hi",
        "5; varnixScale 6; openmenu varnix",
        std::string(64 * 1024, '7'),
        "\xff\xfe\x80 not UTF-8 \xc3",
        std::string("8\0 after a zero byte", 20),
        "",
    };
    for (const std::string& text : texts) {
        for (const Setting& setting : settingsTable) {
            ASSERT_TRUE(world.setVariable(setting.name, text));
        }
        frame();
        expectElevenLines();
    }
}

class PageBeforeLoadTest : public PluginTest {};

// A host that shows the settings page before it has filled the handles and called onLoad: the
// page draws the fields' values, and a drag there, with no variable to hand its value to, leaves
// the field as the variable will start.
TEST_F(PageBeforeLoadTest, DrawsAndADragChangesNothing) {
    HostFrames frames(*plugin);
    const auto pageDrawn = [] {
        const ImGuiWindow* const page = ImGui::FindWindowByName(HostFrames::pageTitle);
        return page != nullptr && page->Active && page->DrawList->VtxBuffer.Size > 0;
    };
    frames.frame();
    EXPECT_TRUE(pageDrawn());
    frames.pressOnXPosition();
    // Moved right, past the drag's threshold at once, and on.
    for (const float dx : {40.0f, 60.0f, 80.0f}) {
        EXPECT_FALSE(frames.moveBy(dx)) << "the drag changed the field";
        EXPECT_TRUE(frames.xDragHoldsTheMouse()) << "the drag let go of the mouse";
        EXPECT_TRUE(pageDrawn());
    }
    frames.release();
    frames.frame();
    EXPECT_EQ(0, plugin->winXPos.get());

    load();
    EXPECT_EQ(0, plugin->winXPos.get());
    EXPECT_EQ("0.0", world.variableText("varnixWinXPos"));
    EXPECT_FALSE(readFile(hostFolder.cfgFile())) << "nothing was saved";
    // The same drag once the variables exist moves the field.
    EXPECT_TRUE(frames.dragX(2, 20)) << "the drag moves nothing once loaded either";
}

} // namespace
} // namespace Varnix::testing
