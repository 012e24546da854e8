#include "VarnixPlugin.h"
#include "ui/OverlayLayout.h"

#include <imgui.h>

namespace Varnix {

namespace {

constexpr ImGuiWindowFlags overlayFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
    ImGuiWindowFlags_NoMouseInputs | ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus;
static_assert(overlayFlags == 0xC0223);

ImVec2 toImVec2(Point point) {
    return {point.x, point.y};
}

// Converted just before each primitive, so an edit lands on the next primitive drawn.
ImU32 packed(const LinearColor& color) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(color.R, color.G, color.B, color.A));
}

} // namespace

void VarnixPlugin::setUiContext(std::uintptr_t context) {
    ImGui::SetCurrentContext(reinterpret_cast<ImGuiContext*>(context));
}

void VarnixPlugin::renderWindow() {
    // The host hands its context over before its first frame; without one there is nothing
    // to draw on.
    if (ImGui::GetCurrentContext() == nullptr || !gameWrapperHandle) {
        return;
    }
    GameWrapper& game = *gameWrapperHandle;
    ServerWrapper server =
        game.IsInOnlineGame() ? game.GetOnlineGame() : game.GetGameEventAsServer();
    if (server.IsNull() || server.GetbMatchEnded() != 0) {
        return;
    }
    drawOverlay();
}

void VarnixPlugin::drawOverlay() {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const OverlaySizes sizes = overlaySizes(scale.get(), display.y, winXPos.get(), winYPos.get());
    const ImVec2 windowSize(sizes.windowSide, sizes.windowSide);
    ImGui::SetNextWindowBgAlpha(0);
    // Begin fixes the window's clipping from the size and position it has at that moment: given
    // only after Begin, a move or a new scale would be clipped to the old window for one frame.
    ImGui::SetNextWindowSize(windowSize);
    ImGui::SetNextWindowPos(toImVec2(sizes.windowPos));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    const std::string title = menuTitle();
    // The window has no title bar and so no close button: the library never writes the flag.
    bool open = windowOpen.get();
    if (ImGui::Begin(title.c_str(), &open, overlayFlags)) {
        displayWidth.set(display.x);
        displayHeight.set(display.y);
        finalScale.set(sizes.finalScale);
        windowWidth.set(sizes.windowSide);
        windowHeight.set(sizes.windowSide);
        boxHalfSize.set(sizes.boxHalfSize);

        ImGui::SetWindowSize(windowSize);
        if (usableFontScale(sizes.finalScale)) {
            ImGui::SetWindowFontScale(sizes.finalScale);
        }
        ImGui::SetWindowPos(toImVec2(sizes.windowPos));

        ImDrawList* const drawList = ImGui::GetWindowDrawList();
        const ImVec2 cursor = ImGui::GetCursorScreenPos();
        const Point centre{cursor.x + sizes.windowSide * 0.5f, cursor.y + sizes.windowSide * 0.5f};
        const OverlayShapes shapes = overlayShapes(overlayInputs(*this, sizes), centre);

        drawList->AddQuad(toImVec2(shapes.box[0]), toImVec2(shapes.box[1]), toImVec2(shapes.box[2]),
                          toImVec2(shapes.box[3]), packed(stickBorderColor.get()), 1);
        if (shapes.dotDrawn) {
            drawList->AddCircleFilled(toImVec2(shapes.dotCentre), shapes.dotRadius,
                                      packed(stickLocationColor.get()), 0);
        }
        if (shapes.diamondFilled) {
            drawList->AddQuadFilled(toImVec2(shapes.diamond[0]), toImVec2(shapes.diamond[1]),
                                    toImVec2(shapes.diamond[2]), toImVec2(shapes.diamond[3]),
                                    packed(dodgeDeadzoneColor.get()));
        } else {
            drawList->AddQuad(toImVec2(shapes.diamond[0]), toImVec2(shapes.diamond[1]),
                              toImVec2(shapes.diamond[2]), toImVec2(shapes.diamond[3]),
                              packed(dodgeDeadzoneColor.get()), shapes.diamondThickness);
        }
        drawList->AddQuadFilled(toImVec2(shapes.tint[0]), toImVec2(shapes.tint[1]),
                                toImVec2(shapes.tint[2]), toImVec2(shapes.tint[3]),
                                packed(shapes.tintColor));
        if (shapes.showNums) {
            drawList->AddText(toImVec2(shapes.xTextPos), packed(stickLocationColor.get()),
                              shapes.xText.data());
            const float yLeft = yReadoutLeft(
                shapes.yTextPos.x, shapes.xTextPos.x + ImGui::CalcTextSize(shapes.xText.data()).x,
                ImGui::CalcTextSize(" ").x);
            drawList->AddText(ImVec2(yLeft, shapes.yTextPos.y), packed(stickLocationColor.get()),
                              shapes.yText.data());
        }
    }
    ImGui::PopStyleVar(2);
    ImGui::End();
}

} // namespace Varnix
