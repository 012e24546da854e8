// Values no sensible host or user would give still leave the game running: no crash, no
// assertion of the library, and a configuration file of eleven lines.
#include "PluginFixture.h"
#include "input/StickSampling.h"
#include "settings/SettingsTable.h"

#include <imgui.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace Varnix::testing {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
const float numbers[] = {nan, inf, -inf, 0.0f, -0.0f, 1e-40f, -1e-40f, 1e30f, -1e30f};

class BadInputTest : public PluginTest {
protected:
    BadInputTest() : ui(ImVec2(800, 600)) {
        load();
        plugin->setUiContext(ui.address());
    }

    // One host frame with the overlay and the settings page, the display size as given, even
    // where the library's own frame would refuse it.
    void frame(ImVec2 display = ImVec2(800, 600)) {
        ImGui::GetIO().DisplaySize = ImVec2(800, 600);
        ImGui::NewFrame();
        ImGui::GetIO().DisplaySize = display;
        plugin->renderWindow();
        ImGui::Begin("Plugins");
        plugin->renderSettingsPanel();
        ImGui::End();
        ImGui::GetIO().DisplaySize = ImVec2(800, 600);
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
    for (const float value : numbers) {
        SCOPED_TRACE(value);
        GamepadSettings settings;
        settings.dodgeInputThreshold = value;
        world.setGamepadSettings(settings);
        world.deliverEvent(dodgeThresholdEvent);
        sample(value, value, value);
        frame();
        sample(0.5f, value, 1);
        frame();
        sample(value, 0.25f, 0.5f);
        frame();
    }
}

TEST_F(BadInputTest, DisplaySizes) {
    const ImVec2 sizes[] = {{0, 0},     {-800, -600}, {nan, nan},      {1e30f, 1e30f},
                            {inf, inf}, {800, 0},     {1e-40f, 1e-40f}};
    for (const ImVec2& size : sizes) {
        SCOPED_TRACE(::testing::Message() << size.x << " x " << size.y);
        frame(size);
        frame(size);
    }
    frame();
    EXPECT_EQ(600, plugin->displayHeight.get());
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

} // namespace
} // namespace Varnix::testing
