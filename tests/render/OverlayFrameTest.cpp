// The overlay of the built plugin module as the host renders it: real pixels of real frames, on
// a black backdrop so that the overlay's white lines and text stand out.
#include "BuiltFiles.h"
#include "TestFiles.h"
#include "app/HostUi.h"
#include "app/PluginHost.h"
#include "input/StickSampling.h"
#include "render/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

const std::filesystem::path modulePath = besideThisProgram(VARNIX_MODULE_FILE);

// Where a frame shows the overlay's outline and read-outs in their default white, anti-aliased
// lines included, and not the red or green tint. Left and top are the first such column and
// row, right and bottom one past the last.
struct Bounds {
    int left, top, right, bottom;
};

bool bright(hostsim::Rgba pixel) {
    return pixel.r > 50 && pixel.g > 50 && pixel.b > 50;
}

Bounds brightBounds(const hostsim::Image& frame) {
    Bounds bounds{frame.width, frame.height, 0, 0};
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            if (bright(frame.pixel(x, y))) {
                bounds.left = std::min(bounds.left, x);
                bounds.top = std::min(bounds.top, y);
                bounds.right = std::max(bounds.right, x + 1);
                bounds.bottom = std::max(bounds.bottom, y + 1);
            }
        }
    }
    return bounds;
}

// Bright pixels in the columns [left, right) of the rows [top, bottom).
int brightPixelsIn(const hostsim::Image& frame, int left, int top, int right, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            count += bright(frame.pixel(x, y)) ? 1 : 0;
        }
    }
    return count;
}

// The loaded module's overlay on a 1000 x 1000 display, its box centred on (500, 400) and drawn
// for two frames, as the worked example of the overlay's layout.
class OverlayFrame : public ::testing::Test {
protected:
    OverlayFrame() : host(folder.path()), ui(host) {
        host.load(modulePath);
        ui.setDisplaySize(1000, 1000);
        ui.setBackdrop({0, 0, 0});
        host.runConsoleLine("varnixWinXPos 500; varnixWinYPos 400");
        ui.frame();
        ui.frame();
    }
    ~OverlayFrame() override { host.unload(); }

    hostsim::Image frame() {
        ui.frame();
        return ui.picture();
    }

    HostFolder folder;
    hostsim::PluginHost host;
    hostsim::HostUi ui;
};

// A box of half side 50 centred on (500, 400) has its anti-aliased outline in the columns and rows
// 449..550; the read-outs' glyphs hang below it, within the font's height of 13 pixels at scale 1.
TEST_F(OverlayFrame, TheFirstFrameAfterAChangeShowsTheWholeOverlayWhereItBelongs) {
    struct Case {
        const char* what;
        const char* consoleLine;
        int boxLeft, boxTop, boxRight, boxBottom; // the box, its outline included
        int fontHeight;
    };
    const Case cases[] = {
        {"unchanged", "", 449, 349, 551, 451, 13},
        {"a jump of the position", "varnixWinXPos 200; varnixWinYPos 150", 149, 99, 251, 201, 13},
        {"a larger scale", "varnixScale 2", 399, 299, 601, 501, 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.runConsoleLine("varnixWinXPos 500; varnixWinYPos 400; varnixScale 1");
        ui.frame();
        ui.frame();
        host.runConsoleLine(c.consoleLine);
        const Bounds drawn = brightBounds(frame());
        EXPECT_NEAR(c.boxLeft, drawn.left, 1);
        EXPECT_NEAR(c.boxTop, drawn.top, 1);
        EXPECT_NEAR(c.boxRight, drawn.right, 1);
        // The read-outs' lowest bright row lies within the font's height below the box.
        EXPECT_GT(drawn.bottom, c.boxBottom + c.fontHeight / 2);
        EXPECT_LE(drawn.bottom, c.boxBottom + c.fontHeight);
    }
}

TEST_F(OverlayFrame, ANegativeXReadOutLeavesASpaceBeforeTheYReadOut) {
    // "X: -0.50" spans 450..506 at scale 1, one space of 7 pixels, then "Y: 0.00" from 513.
    ControllerInput input;
    input.horizontal = -0.5f;
    host.world().setInput(input);
    host.deliverEvent(Varnix::playerInputEvent);
    const hostsim::Image shown = frame();
    EXPECT_GT(brightPixelsIn(shown, 450, 451, 506, 464), 0);
    EXPECT_EQ(0, brightPixelsIn(shown, 506, 451, 513, 464));
    EXPECT_GT(brightPixelsIn(shown, 513, 451, 563, 464), 0);
}

} // namespace
