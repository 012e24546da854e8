// Apart from the plugin's fixture, and without GoogleTest, as TestUiContext.cpp is: only these
// files are compiled again for each Dear ImGui release.
#include "HostFrames.h"

#include "ImGuiAcrossReleases.h"
#include "VarnixPlugin.h"
#include "settings/SettingsTable.h"

#include <cmath>
#include <stdexcept>

namespace Varnix::testing {

namespace {

// The settings page as hostsim's HostUi places it.
constexpr const char* pageTitle = HostFrames::pageTitle;
constexpr float pageX = 20;
constexpr float pageY = 20;
constexpr float pageWidth = 620;
constexpr float pageHeight = 480;

constexpr const char* xPositionLabel = settingsTable[settingRow(&VarnixPlugin::winXPos)].label;

// Frames the page shows before a press on it: from 1.92 a window that appears takes the
// keyboard's focus, and in its second frame its first control is where the keyboard's navigation
// has just moved, so that a press on that control there counts as the keyboard's and the drag
// doesn't follow the mouse.
constexpr int framesBeforeAPress = 2;

ImGuiWindow& pageWindow() {
    ImGuiWindow* const page = ImGui::FindWindowByName(pageTitle);
    if (page == nullptr) {
        throw std::logic_error("the settings page has no window");
    }
    return *page;
}

// The drag's identity, as the library derives it from its label inside the page's window.
ImGuiID xPositionId(const ImGuiWindow& page) {
    return ImHashStr(xPositionLabel, 0, page.ID);
}

// The last coordinate from on towards off, whole pixels apart, at which onAt still holds, where
// it holds at on and not at off, and on one stretch between them.
template <class Holds> float lastOn(float on, float off, Holds onAt) {
    if (onAt(off)) {
        throw std::logic_error("the window position x drag reaches past the settings page");
    }
    while (std::abs(off - on) > 1) {
        const float middle = std::floor((on + off) / 2);
        (onAt(middle) ? on : off) = middle;
    }
    return on;
}

} // namespace

HostFrames::HostFrames(VarnixPlugin& framed) : plugin(framed), ui(ImVec2(1920, 1080)) {}

void HostFrames::frame() {
    ImGui::SetCurrentContext(ui.context());
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60;
    testsupport::sendMouse(io, ImVec2(mouseX, mouseY), mouseDown);
    ImGui::NewFrame();
    bool pageBegun = false;
    const auto end = [&] {
        if (pageBegun) {
            ImGui::End();
        }
        ImGui::Render();
        framesShown = pageShown ? framesShown + 1 : 0;
    };
    try {
        // Handed over on every frame, as the host does.
        plugin.setUiContext(ui.address());
        if (plugin.windowOpen.get()) {
            plugin.renderWindow();
        }
        if (pageShown) {
            ImGui::SetNextWindowPos(ImVec2(pageX, pageY), ImGuiCond_Always);
            ImGui::SetNextWindowSize(ImVec2(pageWidth, pageHeight), ImGuiCond_Always);
            pageBegun = true;
            if (ImGui::Begin(pageTitle, nullptr, ImGuiWindowFlags_NoCollapse)) {
                plugin.renderSettingsPanel();
            }
        }
    } catch (...) {
        end();
        throw;
    }
    end();
}

bool HostFrames::hoversXPosition(Point at) {
    mouseX = at.x;
    mouseY = at.y;
    mouseDown = false;
    frame();
    return ImGui::GetCurrentContext()->HoveredId == xPositionId(pageWindow());
}

HostFrames::Point HostFrames::findXPosition() {
    const bool shown = pageShown;
    pageShown = true;
    while (framesShown < framesBeforeAPress) {
        frame();
    }
    const ImGuiWindow& page = pageWindow();
    const float top = std::floor(page.Pos.y);
    const float bottom = std::floor(page.Pos.y + page.Size.y);
    const float left = std::floor(page.Pos.x);
    const float right = std::floor(page.Pos.x + page.Size.x);
    // Down the page one pixel at a time, a pixel into its content, to the drag's top edge.
    const float column = std::floor(page.DC.CursorStartPos.x) + 1;
    float first = bottom;
    for (float y = top; y < bottom; ++y) {
        if (hoversXPosition({column, y})) {
            first = y;
            break;
        }
    }
    if (first == bottom) {
        pageShown = shown;
        throw std::logic_error("the settings page shows no window position x drag");
    }
    // Its other edges, each between a point on it and a point off it.
    const float last = lastOn(first, bottom, [&](float y) { return hoversXPosition({column, y}); });
    const float middleY = std::floor((first + last) / 2);
    const auto onRow = [&](float x) {
        return hoversXPosition({x, middleY});
    };
    const float leftEdge = lastOn(column, left, onRow);
    const float rightEdge = lastOn(column, right, onRow);
    pageShown = shown;
    return {std::floor((leftEdge + rightEdge) / 2), middleY};
}

void HostFrames::pressOnXPosition() {
    if (!found) {
        xPosition = findXPosition();
        found = true;
    }
    pageShown = true;
    const float doubleClickTime = ImGui::GetIO().MouseDoubleClickTime;
    bool hovered = false;
    while (!hovered || framesShown < framesBeforeAPress ||
           ImGui::GetTime() - lastPressTime <= static_cast<double>(doubleClickTime)) {
        hovered = hoversXPosition(xPosition);
        if (!hovered && framesShown >= framesBeforeAPress) {
            // The page is laid out otherwise than when the drag was found.
            xPosition = findXPosition();
            hovered = hoversXPosition(xPosition);
            if (!hovered) {
                throw std::logic_error("the window position x drag moved on the settings page");
            }
        }
    }
    mouseDown = true;
    frame();
    lastPressTime = ImGui::GetTime();
    if (!xDragHoldsTheMouse()) {
        throw std::logic_error("the press on the window position x drag did not give it the mouse");
    }
}

bool HostFrames::moveBy(float dx) {
    const float before = plugin.winXPos.get();
    mouseX += dx;
    frame();
    return plugin.winXPos.get() != before;
}

bool HostFrames::dragX(int frames, float step) {
    if (!xDragHoldsTheMouse()) {
        pressOnXPosition();
    }
    bool everyFrame = true;
    for (int i = 0; i < frames; ++i) {
        everyFrame = moveBy(step) && everyFrame;
    }
    return everyFrame;
}

void HostFrames::release() {
    mouseDown = false;
    frame();
}

bool HostFrames::xDragHoldsTheMouse() const {
    ImGui::SetCurrentContext(ui.context());
    const ImGuiWindow* const page = ImGui::FindWindowByName(pageTitle);
    const ImGuiContext& g = *ui.context();
    return page != nullptr && g.ActiveId == xPositionId(*page) &&
           g.ActiveIdSource == ImGuiInputSource_Mouse;
}

} // namespace Varnix::testing
