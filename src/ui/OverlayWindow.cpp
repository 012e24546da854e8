#include "VarnixPlugin.h"
#include "ui/ImGuiRelease.h"
#include "ui/OverlayLayout.h"

#include <imgui.h>

#include <optional>

namespace Varnix {

namespace {

ImVec2 toImVec2(Point point) {
    return {point.x, point.y};
}

// Converted just before each primitive, so an edit lands on the next primitive drawn.
ImU32 packed(const LinearColor& color) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(color.R, color.G, color.B, color.A));
}

void outline(ImDrawList& list, const Quad& quad, ImU32 color, float thickness) {
    list.AddQuad(toImVec2(quad[0]), toImVec2(quad[1]), toImVec2(quad[2]), toImVec2(quad[3]), color,
                 thickness);
}

void filled(ImDrawList& list, const Quad& quad, ImU32 color) {
    list.AddQuadFilled(toImVec2(quad[0]), toImVec2(quad[1]), toImVec2(quad[2]), toImVec2(quad[3]),
                       color);
}

// The Y read-out's place depends on how wide the X read-out is drawn, which only the library's
// font knows.
void readouts(ImDrawList& list, const OverlayShapes& shapes, const RelaxedColor& color) {
    list.AddText(toImVec2(shapes.xTextPos), packed(color.get()), shapes.xText.data());
    const float xRight = shapes.xTextPos.x + ImGui::CalcTextSize(shapes.xText.data()).x;
    const Point yPos{yReadoutLeft(shapes.yTextPos.x, xRight, ImGui::CalcTextSize(" ").x),
                     shapes.yTextPos.y};
    list.AddText(toImVec2(yPos), packed(color.get()), shapes.yText.data());
}

OverlayInputs overlayInputs(const VarnixPlugin& plugin, const OverlaySizes& sizes) {
    return {sizes.boxHalfSize,
            sizes.finalScale,
            plugin.stickX.get(),
            plugin.stickY.get(),
            plugin.stickLocationSize.get(),
            plugin.dodgeThreshold.get(),
            plugin.deadzoneShrink.get(),
            plugin.showDodgeDeadzoneBorder.get(),
            plugin.dodgeDeadzoneBorderThickness.get(),
            plugin.dodgeDeadzoneCrossedAlpha.get(),
            plugin.showNums.get()};
}

// Only frames in which the window began store their layout: the settings panel's bounds follow
// the last frame drawn.
void storeLayout(VarnixPlugin& plugin, ImVec2 display, const OverlaySizes& sizes) {
    plugin.displayWidth.set(display.x);
    plugin.displayHeight.set(display.y);
    plugin.finalScale.set(sizes.finalScale);
    plugin.windowWidth.set(sizes.windowSide);
    plugin.windowHeight.set(sizes.windowSide);
    plugin.boxHalfSize.set(sizes.boxHalfSize);
}

void applyLayout(const OverlaySizes& sizes) {
    ImGui::SetWindowSize(ImVec2(sizes.windowSide, sizes.windowSide));
    ImGui::SetWindowPos(toImVec2(sizes.windowPos));
}

} // namespace

void VarnixPlugin::setUiContext(std::uintptr_t context) {
    ImGui::SetCurrentContext(reinterpret_cast<ImGuiContext*>(context));
}

void VarnixPlugin::renderWindow() {
    {
        const ConfigStore::UiCall call(configStore);
        // The host hands its context over before its first frame; without one there is nothing
        // to draw on.
        if (ImGui::GetCurrentContext() != nullptr && gameWrapperHandle) {
            GameWrapper& game = *gameWrapperHandle;
            ServerWrapper server =
                game.IsInOnlineGame() ? game.GetOnlineGame() : game.GetGameEventAsServer();
            if (!server.IsNull() && server.GetbMatchEnded() == 0) {
                drawOverlay();
            }
        }
    }
    configStore.uiCallEnds(UiEntry::Window);
}

void VarnixPlugin::drawOverlay() {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    if (!drawableDisplay(display.x, display.y)) {
        return;
    }
    const OverlaySizes sizes = overlaySizes(scale.get(), display.y, winXPos.get(), winYPos.get());
    ImGui::SetNextWindowBgAlpha(0);
    // Begin fixes the window's clipping from the size and position it has at that moment: given
    // only after Begin, a move or a new scale would be clipped to the old window for one frame.
    ImGui::SetNextWindowSize(ImVec2(sizes.windowSide, sizes.windowSide));
    ImGui::SetNextWindowPos(toImVec2(sizes.windowPos));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    const std::string title = menuTitle();
    // The window has no title bar and so no close button: the library never writes the flag.
    bool open = windowOpen.get();
    if (ImGui::Begin(title.c_str(), &open, overlayWindowFlags)) {
        storeLayout(*this, display, sizes);
        applyLayout(sizes);
        std::optional<ScaledWindowFont> font;
        if (usableFontScale(sizes.finalScale)) {
            font.emplace(sizes.finalScale);
        }

        ImDrawList& list = *ImGui::GetWindowDrawList();
        const ImVec2 cursor = ImGui::GetCursorScreenPos();
        const float halfSide = sizes.windowSide * 0.5f;
        const OverlayShapes shapes =
            overlayShapes(overlayInputs(*this, sizes), {cursor.x + halfSide, cursor.y + halfSide});

        outline(list, shapes.box, packed(stickBorderColor.get()), 1);
        if (shapes.dotDrawn) {
            addFilledCircle(list, toImVec2(shapes.dotCentre), shapes.dotRadius,
                            packed(stickLocationColor.get()));
        }
        if (shapes.diamondFilled) {
            filled(list, shapes.diamond, packed(dodgeDeadzoneColor.get()));
        } else {
            outline(list, shapes.diamond, packed(dodgeDeadzoneColor.get()),
                    shapes.diamondThickness);
        }
        filled(list, shapes.tint, packed(shapes.tintColor));
        if (shapes.showNums) {
            readouts(list, shapes, stickLocationColor);
        }
    }
    ImGui::PopStyleVar(2);
    ImGui::End();
}

} // namespace Varnix
