// The host's UI frames on a real Dear ImGui context, with a player's mouse: the plugin's overlay
// window while it is open, then, while it is shown, the host's settings page with the plugin's
// panel inside, as hostsim's HostUi draws them. Its Dear ImGui code is in its own file, so that
// the tests that use it build alike for every release.
#pragma once

#include "TestUiContext.h"

namespace Varnix {
class VarnixPlugin;
}

namespace Varnix::testing {

class HostFrames {
public:
    // The settings page's window, as hostsim's HostUi names it.
    static constexpr const char* pageTitle = "Plugins";

    // Frames of plugin on a context of their own, on the host's default display of 1920 x 1080,
    // with the settings page shown and the mouse outside it, its button up.
    explicit HostFrames(VarnixPlugin& plugin);
    HostFrames(const HostFrames&) = delete;
    HostFrames& operator=(const HostFrames&) = delete;

    // Whether later frames show the settings page.
    void showPage(bool shown) { pageShown = shown; }

    // One frame with the mouse as it is. If a call of the plugin's throws, the frame still ends,
    // the page's window with it, as the host's own code goes on; the exception goes on to the
    // caller.
    void frame();

    // Presses the left button on the middle of the window position x drag, found on the page by
    // moving the mouse over it until Dear ImGui reports the drag hovered. The press comes after
    // the page has been shown for some frames and as a first click, as a player's: a second click
    // within the double-click time would turn the drag into a text field. Throws
    // std::logic_error when the drag is not on the page or the press did not give it the mouse.
    void pressOnXPosition();
    // One frame with the mouse moved dx pixels right (left where negative), its button as it is;
    // true if the plugin's window x position changed in it.
    bool moveBy(float dx);
    // frames frames, the mouse moved step pixels right in each, on the window position x drag,
    // which is pressed first unless it holds the mouse already; true if the x position changed
    // in every one. The button stays down.
    bool dragX(int frames, float step);
    // One frame with the button let go where the mouse is.
    void release();

    // Whether the window position x drag holds the mouse: Dear ImGui's active control, taken by
    // a mouse press, as in the last frame.
    bool xDragHoldsTheMouse() const;

private:
    // The middle of the drag's frame, when found.
    struct Point {
        float x, y;
    };
    bool hoversXPosition(Point at);
    Point findXPosition();

    VarnixPlugin& plugin;
    TestUiContext ui;
    bool pageShown = true;
    int framesShown = 0; // frames in a row that showed the page, up to the last
    float mouseX = -1;
    float mouseY = -1;
    bool mouseDown = false;
    bool pressed = false; // a press has been made
    double lastPressTime = 0;
    bool found = false;
    Point xPosition{0, 0};
};

} // namespace Varnix::testing
