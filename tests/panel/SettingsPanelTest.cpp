// The settings panel of the built plugin module inside the host's settings page, driven the way a
// user drives it: mouse presses, moves and releases that go through Dear ImGui's own input
// handling. What the panel shows is read back from the glyphs the host's window drew.
#include "BuiltFiles.h"
#include "ImGuiAcrossReleases.h"
#include "TestFiles.h"
#include "app/HostUi.h"
#include "app/PluginHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

const std::filesystem::path modulePath = besideThisProgram(VARNIX_MODULE_FILE);

constexpr const char* windowX = "Window position x";
constexpr const char* windowY = "Window position y";
constexpr const char* scaleLabel = "Scale";
constexpr const char* showBorder = "Show only dodge deadzone border";
constexpr const char* borderThickness = "Dodge deadzone border thickness";
constexpr const char* showNums = "Show outputs nums";
constexpr const char* borderColor = "Stick border color";

struct Call {
    std::string operation;
    std::string args;
};
using Calls = std::vector<Call>;

// The arguments of every call of one operation.
std::vector<std::string> argsOf(const Calls& calls, std::string_view operation) {
    std::vector<std::string> args;
    for (const Call& call : calls) {
        if (call.operation == operation) {
            args.push_back(call.args);
        }
    }
    return args;
}

// Each save of the configuration file reads all eleven variables' texts.
std::size_t savesIn(const Calls& calls) {
    const std::size_t reads = argsOf(calls, "CVarWrapper::getStringValue").size();
    EXPECT_EQ(0u, reads % 11) << "a save that read only some of the variables";
    return reads / 11;
}

float parsedFloat(std::string_view text) {
    float value = NAN;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_EQ(std::errc(), result.ec) << "not a number: " << text;
    return value;
}

// The drags show their values with "%.1f".
std::string oneDecimal(float value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    return std::string(text, end.ptr);
}

// One line of drawn text: the top of its glyph cells, and its runs of characters, split where
// glyphs lie more than one space apart (a drag's value and its label, say). Labels that run past
// the window's right edge lose the glyphs beyond it.
struct TextLine {
    float top;
    std::vector<std::string> runs;
    bool cutAtRight;
};

// Whether the line's run shows the label, in full or up to the window's edge.
bool showsLabel(const TextLine& line, std::size_t run, std::string_view label) {
    if (run >= line.runs.size()) {
        return false;
    }
    const std::string& text = line.runs[run];
    return text == label ||
           (line.cutAtRight && run + 1 == line.runs.size() && label.starts_with(text));
}

// Reads the text a window drew back from its draw list: every glyph is a quad whose four
// texture coordinates are the corners of that glyph's cell in the font atlas.
std::vector<TextLine> drawnText(const ImGuiWindow& window) {
    const ImFont& font = *ImGui::GetIO().Fonts->Fonts[0];
    const float fontSize = testsupport::windowFontSize(window);
    std::map<std::pair<float, float>, const ImFontGlyph*> glyphAt;
    for (const ImFontGlyph& glyph : *testsupport::glyphsAt(font, fontSize).glyphs) {
        if (testsupport::glyphVisible(glyph)) {
            glyphAt[{glyph.U0, glyph.V0}] = &glyph;
        }
    }
    struct Placed {
        float top;
        float pen;
        const ImFontGlyph* glyph;
    };
    std::vector<Placed> placed;
    const ImVector<ImDrawVert>& vertices = window.DrawList->VtxBuffer;
    for (int i = 0; i + 3 < vertices.Size; ++i) {
        const auto found = glyphAt.find({vertices[i].uv.x, vertices[i].uv.y});
        if (found == glyphAt.end()) {
            continue;
        }
        const ImFontGlyph& glyph = *found->second;
        const ImVec2 right = vertices[i + 1].uv;
        const ImVec2 far = vertices[i + 2].uv;
        const ImVec2 below = vertices[i + 3].uv;
        if (right.x != glyph.U1 || right.y != glyph.V0 || far.x != glyph.U1 || far.y != glyph.V1 ||
            below.x != glyph.U0 || below.y != glyph.V1) {
            continue;
        }
        placed.push_back(
            {std::round(vertices[i].pos.y - glyph.Y0), vertices[i].pos.x - glyph.X0, &glyph});
        i += 3;
    }
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return a.top != b.top ? a.top < b.top : a.pen < b.pen;
    });

    const float spaceAdvance = testsupport::glyphAt(font, ' ', fontSize)->AdvanceX;
    std::vector<TextLine> lines;
    const Placed* previous = nullptr;
    for (const Placed& glyph : placed) {
        if (previous == nullptr || previous->top != glyph.top) {
            lines.push_back({glyph.top, {""}, false});
        } else {
            const float gap = glyph.pen - (previous->pen + previous->glyph->AdvanceX);
            const long spaces = std::lround(gap / spaceAdvance);
            if (spaces > 1) {
                lines.back().runs.emplace_back();
            } else if (spaces == 1) {
                lines.back().runs.back().push_back(' ');
            }
        }
        lines.back().runs.back().push_back(static_cast<char>(glyph.glyph->Codepoint));
        lines.back().cutAtRight =
            glyph.pen + glyph.glyph->AdvanceX + spaceAdvance > window.InnerClipRect.Max.x;
        previous = &glyph;
    }
    return lines;
}

// The host's headless frames with a keyboard: keys and text given between frames reach Dear ImGui
// in the next one, after the mouse, as a host's platform layer hands them over.
class HeadlessWithKeyboard final : public hostsim::Presenter {
public:
    hostsim::HeadlessPresenter headless;

    void input(std::function<void(ImGuiIO&)> give) { pending.push_back(std::move(give)); }

    void newFrame() override {
        headless.newFrame();
        for (const auto& give : pending) {
            give(ImGui::GetIO());
        }
        pending.clear();
    }
    void present(ImDrawData* drawData) override { headless.present(drawData); }
    hostsim::Image picture() override { return headless.picture(); }

private:
    std::vector<std::function<void(ImGuiIO&)>> pending;
};

// The loaded module with the host's settings page shown on an 800 x 600 display, two frames in,
// so that the page's window exists and takes the mouse.
class Panel {
public:
    explicit Panel(hostsim::MatchState match = hostsim::MatchState::Offline,
                   std::string_view consoleLine = "")
        : host(folder.path()), ui(host) {
        host.world().setMatch(match);
        host.world().setTrace([this](std::string_view operation, std::string_view args) {
            calls.push_back({std::string(operation), std::string(args)});
        });
        host.load(modulePath);
        if (!consoleLine.empty()) {
            host.runConsoleLine(consoleLine);
        }
        ui.usePresenter(&platform);
        platform.headless.setDisplaySize(800, 600);
        ui.showSettings(true);
        frame();
        frame();
    }
    ~Panel() { host.unload(); }
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    hostsim::World& world() { return host.world(); }
    std::string variable(std::string_view name) {
        return host.world().variableText(name).value_or("(unregistered)");
    }
    std::string cfgFile() const {
        std::ifstream in(folder.cfgFile(), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }
    std::filesystem::file_time_type cfgWriteTime() const {
        return std::filesystem::last_write_time(folder.cfgFile());
    }
    void runConsoleLine(std::string_view line) { host.runConsoleLine(line); }

    // One frame with the mouse as it is; returns every host operation the plugin called in it.
    Calls frame() {
        calls.clear();
        ui.frame();
        return calls;
    }
    Calls moveTo(ImVec2 position) {
        mouse = position;
        platform.headless.setMouse(mouse.x, mouse.y, platform.headless.mouseButtonDown());
        return frame();
    }
    Calls moveBy(float dx, float dy = 0) { return moveTo(ImVec2(mouse.x + dx, mouse.y + dy)); }
    Calls pressAt(ImVec2 position) {
        mouse = position;
        platform.headless.setMouse(mouse.x, mouse.y, true);
        return frame();
    }
    Calls release() {
        platform.headless.setMouse(mouse.x, mouse.y, false);
        return frame();
    }

    // Frames until a click is a first one again: 1.7x counts time since the context began as
    // since a click, and takes a click within the double-click time of it for a second one.
    void waitForANewClick() {
        while (context().Time <= static_cast<double>(ImGui::GetIO().MouseDoubleClickTime)) {
            frame();
        }
    }

    // One frame with a key pressed or let go, Ctrl among them, or with text typed.
    Calls key(ImGuiKey key, bool down) {
        platform.input([key, down](ImGuiIO& io) { testsupport::sendKey(io, key, down); });
        return frame();
    }
    Calls ctrl(bool down) {
        platform.input([down](ImGuiIO& io) { testsupport::sendCtrl(io, down); });
        return frame();
    }
    Calls type(std::string_view text) {
        platform.input([typed = std::string(text)](ImGuiIO& io) {
            for (const char c : typed) {
                io.AddInputCharacter(static_cast<unsigned char>(c));
            }
        });
        return frame();
    }

    // Presses on the drag or checkbox with this label, nudgeX pixels right of the line's start,
    // and checks that Dear ImGui made it the active control. Two presses on one spot within a
    // third of a second are a double click, which turns a drag into a text field.
    Calls press(const char* label, float nudgeX = 0) {
        const ImVec2 point = pointOn(label);
        const Calls pressed = pressAt(ImVec2(point.x + nudgeX, point.y));
        EXPECT_EQ(ImHashStr(label, 0, settingsWindow().ID), context().ActiveId)
            << "the press missed " << label;
        return pressed;
    }
    // A click on a checkbox; returns the calls of the release frame, in which it toggles.
    Calls click(const char* label) {
        press(label);
        return release();
    }
    // A click on a colour edit's swatch, a button of its own inside the edit's identity scope.
    Calls clickSwatch(const char* label) {
        pressAt(pointOn(label));
        EXPECT_EQ(ImHashStr("##ColorButton", 0, ImHashStr(label, 0, settingsWindow().ID)),
                  context().ActiveId)
            << "the press missed the swatch of " << label;
        return release();
    }

    // The text lines of the settings page as drawn in the last frame, top to bottom.
    std::vector<TextLine> text() const { return drawnText(settingsWindow()); }
    // The drawn line that shows this label, if any.
    std::optional<TextLine> lineWith(std::string_view label) const {
        for (const TextLine& line : text()) {
            for (std::size_t run = 0; run < line.runs.size(); ++run) {
                if (showsLabel(line, run, label)) {
                    return line;
                }
            }
        }
        return std::nullopt;
    }
    // The top of the drawn line that shows this label; NaN when there is none.
    float lineTop(std::string_view label) const {
        const std::optional<TextLine> line = lineWith(label);
        return line ? line->top : NAN;
    }
    // What a drag shows in its frame: the run before its label.
    std::string shownValue(const char* label) const {
        const std::optional<TextLine> line = lineWith(label);
        if (!line || line->runs.size() != 2 || !showsLabel(*line, 1, label)) {
            ADD_FAILURE() << label << " is not drawn as a value and a label";
            return "";
        }
        return line->runs[0];
    }

    ImGuiContext& context() const { return *ui.context(); }
    ImGuiWindow& settingsWindow() const {
        ImGui::SetCurrentContext(ui.context());
        ImGuiWindow* const window = ImGui::FindWindowByName(hostsim::HostUi::settingsWindowTitle);
        if (window == nullptr) {
            throw std::logic_error("the settings page has no window");
        }
        return *window;
    }
    float frameHeight() const {
        return testsupport::windowFontSize(settingsWindow()) + ImGui::GetStyle().FramePadding.y * 2;
    }

private:
    // Every control starts its line at the window's content start; a point one half frame
    // height in lies on a drag's frame, a checkbox's box and a colour swatch alike. The line
    // is found from the label drawn on it, level with the control's text. Whole pixels, as
    // Dear ImGui floors the mouse position (towards zero) and moves would otherwise drift.
    ImVec2 pointOn(const char* label) const {
        const std::optional<TextLine> line = lineWith(label);
        if (!line) {
            ADD_FAILURE() << label << " is not drawn";
            return ImVec2(-100, -100);
        }
        const float half = frameHeight() / 2;
        return ImVec2(std::floor(settingsWindow().DC.CursorStartPos.x + half),
                      std::floor(line->top - ImGui::GetStyle().FramePadding.y + half));
    }

    HostFolder folder;
    hostsim::PluginHost host;
    hostsim::HostUi ui;
    // Its renderer ends on the UI's context, so it goes before the UI does.
    HeadlessWithKeyboard platform;
    Calls calls;
    ImVec2 mouse{-1, -1};
};

// The variable's values along a drag that moves past the press threshold, then far right and far
// left of where it started.
struct DragValues {
    float afterFirstMove, farRight, farLeft;
};
struct DragResult {
    DragValues values;
    std::string shownFarLeft;
};
DragResult dragFar(Panel& panel, const char* label, std::string_view variable) {
    DragResult result{};
    panel.press(label);
    panel.moveBy(4);
    result.values.afterFirstMove = parsedFloat(panel.variable(variable));
    panel.moveBy(996);
    result.values.farRight = parsedFloat(panel.variable(variable));
    panel.moveBy(-2000);
    result.values.farLeft = parsedFloat(panel.variable(variable));
    result.shownFarLeft = panel.shownValue(label);
    panel.release();
    return result;
}

// A lower bound above the upper one (a box too large for the display) holds nothing: the drag
// follows the mouse freely on every release, so the player can still move the overlay.
constexpr DragValues crossedBounds{4, 1000, -1000};

// A drag of the page on a panel that starts in `match` and runs `consoleLine` first, which set
// the bounds of the position drags.
struct PanelDrag {
    const char* what;
    hostsim::MatchState match;
    const char* consoleLine;
    const char* label;
    const char* variable;

    std::string name() const { return std::string(what) + ": " + label; }
};

TEST(SettingsPanelTest, PositionDragsStopAtBoundsFromTheOverlaysLastFrame) {
    using hostsim::MatchState;
    struct Case : PanelDrag {
        DragValues expected;
    };
    const Case cases[] = {
        {{"overlay never drew", MatchState::None, "", windowX, "varnixWinXPos"}, {50, 100, 50}},
        {{"overlay never drew", MatchState::None, "", windowY, "varnixWinYPos"}, {50, 88, 50}},
        {{"overlay never drew, no read-outs", MatchState::None, "varnixShowNums 0", windowY,
          "varnixWinYPos"},
         {50, 100, 50}},
        {{"800x600 at scale 1", MatchState::Offline, "", windowX, "varnixWinXPos"}, {30, 770, 30}},
        {{"800x600 at scale 1", MatchState::Offline, "", windowY, "varnixWinYPos"},
         {30, 562.8f, 30}},
        {{"800x600 at scale 1, no read-outs", MatchState::Offline, "varnixShowNums 0", windowY,
          "varnixWinYPos"},
         {30, 570, 30}},
        {{"800x600 at scale 10", MatchState::Offline, "varnixScale 10", windowX, "varnixWinXPos"},
         {300, 500, 300}},
        // 300 above 228.
        {{"800x600 at scale 10", MatchState::Offline, "varnixScale 10", windowY, "varnixWinYPos"},
         crossedBounds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name());
        Panel panel(c.match, c.consoleLine);
        const DragResult dragged = dragFar(panel, c.label, c.variable);
        EXPECT_FLOAT_EQ(c.expected.afterFirstMove, dragged.values.afterFirstMove);
        EXPECT_FLOAT_EQ(c.expected.farRight, dragged.values.farRight);
        EXPECT_FLOAT_EQ(c.expected.farLeft, dragged.values.farLeft);
        EXPECT_EQ(oneDecimal(c.expected.farLeft), dragged.shownFarLeft);
    }
}

// Every drag is linear on every release: a move of some pixels changes the value by its speed
// times those pixels, rounded to the shown decimals, until it stops at a bound; moving back
// counts from the bound. The overlay never drew, so the position bounds are 50..100 and 50..88.
TEST(SettingsPanelTest, EveryDragFollowsTheMouseLinearlyUpToItsBound) {
    struct Case {
        const char* label;
        const char* variable;
        const char* start;
        float afterMove;     // after 18 pixels right of the start
        float upper;         // after far right
        float backFromUpper; // after 18 pixels left from there
    };
    const Case cases[] = {
        {windowX, "varnixWinXPos", "60", 78, 100, 82},
        {windowY, "varnixWinYPos", "60", 78, 88, 70},
        {scaleLabel, "varnixScale", "5", 6.8f, 10, 8.2f},
        {"Stick location size", "varnixStickLocationSize", "10", 11.8f, 100, 98.2f},
        {borderThickness, "varnixDodgeDeadzoneBorderThickness", "2", 3.8f, 10, 8.2f},
        {"Background color alpha when deadzone has been crossed", "varnixDodgeDeadzoneCrossedAlpha",
         "0.5", 0.68f, 1, 0.82f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Panel panel(hostsim::MatchState::None, std::string(c.variable) + " " + c.start);
        panel.press(c.label);
        panel.moveBy(18);
        EXPECT_FLOAT_EQ(c.afterMove, parsedFloat(panel.variable(c.variable)));
        panel.moveBy(2000);
        EXPECT_FLOAT_EQ(c.upper, parsedFloat(panel.variable(c.variable)));
        panel.moveBy(-18);
        EXPECT_FLOAT_EQ(c.backFromUpper, parsedFloat(panel.variable(c.variable)));
        panel.release();
    }
}

// A value typed into a drag, after a Ctrl+click or a double click, is held to the drag's bounds
// before it reaches the variable, whatever the release does with typed values by itself; bounds
// that cross hold nothing, as for the mouse. Typing 50 into "Scale" and 5 into the alpha would
// otherwise fill the display with an opaque tint.
TEST(SettingsPanelTest, ATypedValueStaysWithinTheDragsBounds) {
    using hostsim::MatchState;
    struct Typing {
        bool ctrlClick; // or a double click
        const char* text;
        float held;
        const char* shown;
    };
    struct Case : PanelDrag {
        Typing typing;
    };
    const Case cases[] = {
        {{"above the upper bound", MatchState::Offline, "", scaleLabel, "varnixScale"},
         {true, "50", 10, "10.0"}},
        {{"above the upper bound", MatchState::Offline, "",
          "Background color alpha when deadzone has been crossed",
          "varnixDodgeDeadzoneCrossedAlpha"},
         {false, "5", 1, "1.00"}},
        {{"below the lower bound", MatchState::Offline, "", "Stick location size",
          "varnixStickLocationSize"},
         {true, "0", 1, "1.0"}},
        {{"below bounds from the overlay's last frame", MatchState::Offline, "", windowX,
          "varnixWinXPos"},
         {false, "-40", 30, "30.0"}},
        {{"within the bounds", MatchState::Offline, "", windowX, "varnixWinXPos"},
         {true, "123.5", 123.5f, "123.5"}},
        // 300 above 228.
        {{"crossed bounds", MatchState::Offline, "varnixScale 10", windowY, "varnixWinYPos"},
         {true, "1000", 1000, "1000.0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name());
        Panel panel(c.match, c.consoleLine);
        Calls calls;
        const auto keep = [&calls](const Calls& more) {
            calls.insert(calls.end(), more.begin(), more.end());
        };
        if (c.typing.ctrlClick) {
            keep(panel.ctrl(true));
            keep(panel.press(c.label));
            keep(panel.release());
            keep(panel.ctrl(false));
        } else {
            panel.waitForANewClick();
            keep(panel.press(c.label));
            keep(panel.release());
            keep(panel.press(c.label));
            keep(panel.release());
        }
        keep(panel.type(c.typing.text));
        keep(panel.key(ImGuiKey_Enter, true));
        keep(panel.key(ImGuiKey_Enter, false));
        keep(panel.frame());

        const std::vector<std::string> sets = argsOf(calls, "CVarWrapper::setValue");
        ASSERT_FALSE(sets.empty()) << "the typed value reached no variable";
        for (const std::string& set : sets) {
            ASSERT_THAT(set, ::testing::StartsWith(std::string(c.variable) + " "));
            EXPECT_FLOAT_EQ(c.typing.held, parsedFloat(std::string_view(set).substr(
                                               std::string_view(c.variable).size() + 1)))
                << set;
        }
        EXPECT_FLOAT_EQ(c.typing.held, parsedFloat(panel.variable(c.variable)));
        EXPECT_EQ(c.typing.shown, panel.shownValue(c.label));
        EXPECT_THAT(panel.cfgFile(), HasSubstr(std::string(c.variable) + " \"" +
                                               panel.variable(c.variable) + "\"\n"));
    }
}

// The bounds are the page's: the console sets any value, and the page leaves it alone until its
// control is edited.
TEST(SettingsPanelTest, TheConsoleStillSetsValuesBeyondThePagesBounds) {
    Panel panel;
    panel.runConsoleLine("varnixScale 50");
    panel.runConsoleLine("varnixDodgeDeadzoneCrossedAlpha 5");
    EXPECT_THAT(argsOf(panel.frame(), "CVarWrapper::setValue"), ElementsAre());
    EXPECT_FLOAT_EQ(50, parsedFloat(panel.variable("varnixScale")));
    EXPECT_FLOAT_EQ(5, parsedFloat(panel.variable("varnixDodgeDeadzoneCrossedAlpha")));
    EXPECT_THAT(panel.cfgFile(), HasSubstr("varnixScale \"50"));
}

// A drag saves every frame it moves; the file keeps its last flushed content through the burst,
// and the first frame without a change stores the latest.
TEST(SettingsPanelTest, EveryFrameInWhichADragMovesSetsTheVariableAndTheFirstStillFrameStoresIt) {
    Panel panel;
    struct Step {
        float dx;              // mouse move of the frame; 0 holds still
        const char* valueText; // the variable's new text, or null for a frame without a change
        const char* stored;    // varnixWinXPos in the file after the frame; null: no file yet
    };
    // The first move lands on the lower bound, finalScale * 50 in single precision.
    const Step steps[] = {{4, "30.000002", nullptr},
                          {6, "36", nullptr},
                          {0, nullptr, "36"},
                          {10, "46", "36"},
                          {0, nullptr, "46"}};
    EXPECT_EQ(0u, savesIn(panel.press(windowX)));
    for (const Step& step : steps) {
        SCOPED_TRACE(::testing::Message() << "move by " << step.dx);
        const Calls calls = panel.moveBy(step.dx);
        EXPECT_EQ(1u, savesIn(calls));
        if (step.valueText == nullptr) {
            EXPECT_THAT(argsOf(calls, "CVarWrapper::setValue"), ElementsAre());
        } else {
            EXPECT_THAT(argsOf(calls, "CVarWrapper::setValue"),
                        ElementsAre(std::string("varnixWinXPos ") + step.valueText));
        }
        if (step.stored == nullptr) {
            EXPECT_EQ("", panel.cfgFile());
        } else {
            EXPECT_THAT(panel.cfgFile(),
                        HasSubstr(std::string("varnixWinXPos \"") + step.stored + "\"\n"));
        }
    }
    EXPECT_EQ(0u, savesIn(panel.release()));
    EXPECT_EQ("46.0", panel.shownValue(windowX));
}

TEST(SettingsPanelTest, TheBorderCheckboxShowsAndHidesTheThicknessDragInTheSameFrame) {
    Panel panel;
    panel.press(borderThickness);
    panel.moveBy(4);
    panel.moveBy(16);
    panel.release();
    ASSERT_EQ("3", panel.variable("varnixDodgeDeadzoneBorderThickness"));
    const float thicknessLine = panel.lineTop(borderThickness);
    const float numsLine = panel.lineTop(showNums);
    const float lineStep = panel.frameHeight() + ImGui::GetStyle().ItemSpacing.y;
    EXPECT_FLOAT_EQ(thicknessLine + lineStep, numsLine);

    const Calls unticked = panel.click(showBorder);
    EXPECT_THAT(argsOf(unticked, "CVarWrapper::setValue"),
                ElementsAre("varnixShowDodgeDeadzoneBorder 0"));
    EXPECT_FALSE(panel.lineWith(borderThickness).has_value());
    EXPECT_FLOAT_EQ(thicknessLine, panel.lineTop(showNums));
    EXPECT_EQ("3", panel.variable("varnixDodgeDeadzoneBorderThickness"));
    EXPECT_THAT(panel.cfgFile(), HasSubstr("varnixDodgeDeadzoneBorderThickness \"3\"\n"));

    const Calls ticked = panel.click(showBorder);
    EXPECT_THAT(argsOf(ticked, "CVarWrapper::setValue"),
                ElementsAre("varnixShowDodgeDeadzoneBorder 1"));
    EXPECT_FLOAT_EQ(thicknessLine, panel.lineTop(borderThickness));
    EXPECT_EQ("3.0", panel.shownValue(borderThickness));
    EXPECT_FLOAT_EQ(numsLine, panel.lineTop(showNums));
}

TEST(SettingsPanelTest, TogglingTheReadOutsMovesTheUpperBoundOfPositionYOnLaterFrames) {
    Panel panel;
    panel.press(windowY);
    panel.moveBy(4);
    panel.moveBy(1000);
    panel.release();
    ASSERT_FLOAT_EQ(562.8f, parsedFloat(panel.variable("varnixWinYPos")));

    EXPECT_THAT(argsOf(panel.click(showNums), "CVarWrapper::setValue"),
                ElementsAre("varnixShowNums 0"));
    panel.press(windowY);
    panel.moveBy(4);
    EXPECT_FLOAT_EQ(566.8f, parsedFloat(panel.variable("varnixWinYPos")));
    panel.moveBy(1000);
    EXPECT_EQ("570", panel.variable("varnixWinYPos"));
    panel.release();

    // Back under 562.8 at the first move down, not at 566.
    EXPECT_THAT(argsOf(panel.click(showNums), "CVarWrapper::setValue"),
                ElementsAre("varnixShowNums 1"));
    panel.press(windowY);
    panel.moveBy(-4);
    EXPECT_FLOAT_EQ(562.8f, parsedFloat(panel.variable("varnixWinYPos")));
    EXPECT_EQ("562.8", panel.shownValue(windowY));
    panel.release();
}

TEST(SettingsPanelTest, FramesWithoutAChangeCallTheHostForNothingAndWriteNoFile) {
    Panel panel;
    panel.press(windowX);
    panel.moveBy(4);
    panel.release();
    ASSERT_FLOAT_EQ(30, parsedFloat(panel.variable("varnixWinXPos")));
    // Without the overlay window no other code of the plugin runs in a frame.
    panel.runConsoleLine("closemenu varnix");
    const std::string cfg = panel.cfgFile();
    const auto written = panel.cfgWriteTime();

    std::vector<Calls> frames;
    frames.push_back(panel.frame());
    frames.push_back(panel.press(scaleLabel)); // a drag grabbed, held still and let go
    frames.push_back(panel.frame());
    frames.push_back(panel.release());
    frames.push_back(panel.press(showNums)); // a click withdrawn off the checkbox
    frames.push_back(panel.moveBy(0, 200));
    frames.push_back(panel.release());
    frames.push_back(panel.moveBy(0, -200)); // hovering only
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_TRUE(frames[i].empty())
            << "frame " << i << " called " << frames[i].front().operation;
    }
    EXPECT_EQ(cfg, panel.cfgFile());
    EXPECT_EQ(written, panel.cfgWriteTime());
    EXPECT_EQ("1.0", panel.variable("varnixScale"));
    EXPECT_EQ("1", panel.variable("varnixShowNums"));
    // Out of its bounds of 30..562.8 and left alone: no control reported a change.
    EXPECT_EQ("0.0", panel.variable("varnixWinYPos"));
}

TEST(SettingsPanelTest, TheAlphaBarOfTheColourPickerSendsAllFourComponentsInOneSet) {
    Panel panel;
    panel.clickSwatch(borderColor);
    panel.frame(); // a new popup sizes itself in its first frame, hidden
    ImGuiContext& g = panel.context();
    ASSERT_EQ(1, g.OpenPopupStack.Size);
    const ImGuiWindow& popup = *g.OpenPopupStack.back().Window;

    // The picker starts below the popup's label line and a spacing; its alpha bar is the second
    // bar right of the saturation-value square.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float bar = panel.frameHeight();
    const float square = bar * 12 - 2 * (bar + style.ItemInnerSpacing.x);
    const ImVec2 picker(popup.DC.CursorStartPos.x, popup.DC.CursorStartPos.y +
                                                       testsupport::windowFontSize(popup) +
                                                       2 * style.ItemSpacing.y);
    const ImVec2 alphaBar(picker.x + square + 2 * style.ItemInnerSpacing.x + bar + bar / 2,
                          picker.y + 40);

    const Calls pressed = panel.pressAt(alphaBar);
    EXPECT_EQ(ImHashStr("alpha", 0, ImHashStr("##picker", 0, popup.ID)), g.ActiveId);
    const std::vector<std::string> pressedSets = argsOf(pressed, "CVarWrapper::setValue");
    ASSERT_EQ(1u, pressedSets.size());
    const std::string prefix = "varnixStickBorderColor (1, 1, 1, ";
    ASSERT_THAT(pressedSets[0], ::testing::StartsWith(prefix));
    const float alpha = parsedFloat(std::string_view(pressedSets[0]).substr(prefix.size()));
    EXPECT_GT(alpha, 0);
    EXPECT_LT(alpha, 1);
    EXPECT_EQ(pressedSets[0].substr(sizeof("varnixStickBorderColor")),
              panel.variable("varnixStickBorderColor"));
    EXPECT_EQ(1u, savesIn(pressed));

    const Calls down = panel.moveBy(0, 400);
    EXPECT_THAT(argsOf(down, "CVarWrapper::setValue"),
                ElementsAre("varnixStickBorderColor (1, 1, 1, 0)"));
    EXPECT_THAT(argsOf(panel.frame(), "CVarWrapper::setValue"), ElementsAre());
    EXPECT_THAT(panel.cfgFile(), HasSubstr("varnixStickBorderColor \"(1, 1, 1, 0)\"\n"));
    EXPECT_THAT(argsOf(panel.moveBy(0, -1000), "CVarWrapper::setValue"),
                ElementsAre("varnixStickBorderColor (1, 1, 1, 1)"));
    EXPECT_THAT(argsOf(panel.frame(), "CVarWrapper::setValue"), ElementsAre());
    panel.release();
    EXPECT_EQ("(1.0, 1.0, 1.0, 1.0)", panel.variable("varnixStickLocationColor"));
    EXPECT_EQ("(1.0, 1.0, 1.0, 1.0)", panel.variable("varnixDodgeDeadzoneColor"));
}

TEST(SettingsPanelTest, TheFinalScaleLineShowsTheOverlaysLastScaleNotTheEditedOne) {
    Panel panel(hostsim::MatchState::None);
    const auto finalScaleShown = [&panel] {
        for (const TextLine& line : panel.text()) {
            for (const std::string& run : line.runs) {
                if (run.starts_with("Final scale: ")) {
                    return run;
                }
            }
        }
        return std::string("(no final scale line)");
    };
    EXPECT_EQ("Final scale: 1.000000", finalScaleShown());

    // No match: the overlay never draws, so the line never follows the edit.
    panel.press(scaleLabel);
    panel.moveBy(4);
    EXPECT_EQ("1.4", panel.variable("varnixScale"));
    EXPECT_EQ("Final scale: 1.000000", finalScaleShown());
    panel.release();
    EXPECT_EQ("Final scale: 1.000000", finalScaleShown());

    // The overlay draws before the page in each frame: the line shows its scale of that frame,
    // which an edit later in the frame does not reach.
    panel.world().setMatch(hostsim::MatchState::Offline);
    panel.frame();
    EXPECT_EQ("Final scale: 0.840000", finalScaleShown());
    panel.press(scaleLabel, 20);
    panel.moveBy(10);
    EXPECT_EQ("2.4", panel.variable("varnixScale"));
    EXPECT_EQ("Final scale: 0.840000", finalScaleShown());
    panel.frame();
    EXPECT_EQ("Final scale: 1.440000", finalScaleShown());
    panel.release();
}

} // namespace
