/*
 * Draws known shapes, text and empty frames with Dear ImGui through an offscreen renderer, and
 * checks the pixels of the images that come back. A test first makes an ImGuiSession, whose
 * context becomes the current one, and then a HeadlessRenderer on it; declared in that order, the
 * renderer is destroyed while its context still exists. drawFrame takes one frame from start to
 * image, redRectFrame uses it for a red rectangle, and expectRedRect compares the whole result.
 * The current context is global state that the tests share, so each session must be gone before a
 * test that needs none.
 */
#include "render/HeadlessRenderer.h"
#include "render/Png.h"
#include "render/RenderError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include <unistd.h>

namespace hostsim {
namespace {

constexpr Rgb backdrop{40, 40, 40};
// The same colour as backdrop with full alpha, as it reads back from a frame; change the two
// together.
constexpr Rgba backdropPixel{40, 40, 40, 255};
constexpr Rgba red{255, 0, 0, 255};

// A Dear ImGui context for one test, made current, as the host makes its own.
class ImGuiSession {
public:
    // CreateContext leaves an already current context in place, so a second session has to make
    // its own current explicitly.
    ImGuiSession() : context(ImGui::CreateContext()) {
        ImGui::SetCurrentContext(context);
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(64, 32);
        // Without a file name Dear ImGui neither reads nor writes its settings file, so no window
        // state passes from one run to the next.
        io.IniFilename = nullptr;
    }
    ~ImGuiSession() { ImGui::DestroyContext(context); }
    // A copy would destroy the same context a second time.
    ImGuiSession(const ImGuiSession&) = delete;
    ImGuiSession& operator=(const ImGuiSession&) = delete;

    // Open to the tests so that one with two sessions can switch between them.
    ImGuiContext* const context;
};

// One frame on the current Dear ImGui context, drawing with `draw` on the foreground list.
Image drawFrame(HeadlessRenderer& renderer, Rgb colour,
                const std::function<void(ImDrawList&)>& draw) {
    // The renderer goes first because Dear ImGui reads the display size in its own NewFrame, and
    // that size must by then be the renderer's. The draw data exists once Render has run and holds
    // until the next NewFrame, so it is turned into an image at once.
    renderer.newFrame();
    ImGui::NewFrame();
    // The foreground list needs no window, so no window's padding, border or clipping affects the
    // coordinates.
    draw(*ImGui::GetForegroundDrawList());
    ImGui::Render();
    return renderer.render(ImGui::GetDrawData(), colour);
}

// A frame of a pure red rectangle over the default backdrop; coordinates as for expectRedRect.
Image redRectFrame(HeadlessRenderer& renderer, int left, int top, int right, int bottom) {
    return drawFrame(renderer, backdrop, [&](ImDrawList& list) {
        list.AddRectFilled(ImVec2(static_cast<float>(left), static_cast<float>(top)),
                           ImVec2(static_cast<float>(right), static_cast<float>(bottom)),
                           IM_COL32(255, 0, 0, 255));
    });
}

// Checks every pixel: red where x and y fall in [left, right) x [top, bottom), else the backdrop.
void expectRedRect(const Image& frame, int left, int top, int right, int bottom) {
    int wrong = 0;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            // The right and bottom edges are left out: 4, 2 to 10, 6 means columns 4 to 9 and rows
            // 2 to 5, which is 24 red pixels.
            const bool in = x >= left && x < right && y >= top && y < bottom;
            const Rgba expected = in ? red : backdropPixel;
            // Each wrong pixel is counted but the first five alone are printed, so that a wholly
            // wrong frame doesn't flood the log.
            if (frame.pixel(x, y) != expected && ++wrong <= 5) {
                ADD_FAILURE() << "pixel " << x << ", " << y << " is " << frame.pixel(x, y)
                              << ", not " << expected;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(HeadlessRenderer, EmptyFramesAreTheOpaqueBackdrop) {
    const ImGuiSession session;
    HeadlessRenderer renderer(64, 32);
    // The last colour has three different channels, so an image with red and blue swapped fails.
    for (const Rgb colour : {Rgb{0, 0, 0}, Rgb{40, 40, 40}, Rgb{255, 128, 1}}) {
        const Image frame = drawFrame(renderer, colour, [](ImDrawList&) {});
        EXPECT_EQ(frame.width, 64);
        EXPECT_EQ(frame.height, 32);
        EXPECT_EQ(frame.rgba, Image::filled(64, 32, {colour.r, colour.g, colour.b, 255}).rgba)
            << ::testing::PrintToString(Rgba{colour.r, colour.g, colour.b, 255});
    }
}

TEST(HeadlessRenderer, FilledRectsCoverExactlyTheirPixelsTopRowFirst) {
    const ImGuiSession session;
    HeadlessRenderer renderer(64, 32);
    const struct {
        int left, top, right, bottom;
    } cases[] = {
        {4, 2, 10, 6},    // off centre both ways
        {0, 0, 64, 2},    // the two top rows: a bottom-up image would show them at the bottom
        {60, 29, 64, 32}, // the bottom-right corner
        {0, 0, 1, 32},    // the left column: catches a mirrored image
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + ", " + std::to_string(c.top) + " to " +
                     std::to_string(c.right) + ", " + std::to_string(c.bottom));
        const Image frame = redRectFrame(renderer, c.left, c.top, c.right, c.bottom);
        expectRedRect(frame, c.left, c.top, c.right, c.bottom);
    }
}

TEST(HeadlessRenderer, TranslucentColoursBlendOverTheBackdrop) {
    const ImGuiSession session;
    HeadlessRenderer renderer(16, 16);
    const struct {
        Rgba colour;
        Rgb under;
        Rgb expected;
    } cases[] = {
        {{0, 0, 255, 128}, {40, 40, 40}, {20, 20, 148}},
        {{255, 255, 255, 64}, {0, 0, 0}, {64, 64, 64}},
        {{255, 0, 0, 191}, {0, 255, 0}, {191, 64, 0}},
        {{10, 20, 30, 0}, {200, 100, 50}, {200, 100, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.colour));
        // The colour is mixed by alpha / 255. In the first case 128 / 255 is about 0.502, so blue
        // becomes 255 * 0.502 + 40 * 0.498 = 148, and red and green keep 40 * 0.498 = 20.
        const Image frame = drawFrame(renderer, c.under, [&](ImDrawList& list) {
            list.AddRectFilled(ImVec2(2, 2), ImVec2(14, 14),
                               IM_COL32(c.colour.r, c.colour.g, c.colour.b, c.colour.a));
        });
        const Rgba blended = frame.pixel(8, 8);
        // Allows one step either way for rounding in the blend.
        EXPECT_NEAR(blended.r, c.expected.r, 1);
        EXPECT_NEAR(blended.g, c.expected.g, 1);
        EXPECT_NEAR(blended.b, c.expected.b, 1);
        // The frame stays opaque even where a translucent colour was drawn.
        EXPECT_EQ(blended.a, 255);
        EXPECT_EQ(frame.pixel(0, 0), (Rgba{c.under.r, c.under.g, c.under.b, 255}));
    }
}

TEST(HeadlessRenderer, ClipRectanglesHoldAtTheirPlaceInTheFrame) {
    // The backend turns clip rectangles into scissor boxes, whose rows OpenGL counts bottom up.
    const ImGuiSession session;
    HeadlessRenderer renderer(64, 32);
    const Image frame = drawFrame(renderer, backdrop, [](ImDrawList& list) {
        // Rows 5 to 11 of 32 start at row 20 when counted from the bottom. Without that conversion
        // the red would appear in rows 20 to 26.
        list.PushClipRect(ImVec2(10, 5), ImVec2(20, 12));
        list.AddRectFilled(ImVec2(0, 0), ImVec2(64, 32), IM_COL32(255, 0, 0, 255));
        list.PopClipRect();
    });
    expectRedRect(frame, 10, 5, 20, 12);
}

TEST(HeadlessRenderer, TextIsDrawnWithTheFontAtlas) {
    const ImGuiSession session;
    HeadlessRenderer renderer(64, 32);
    ImVec2 size;
    const Image frame = drawFrame(renderer, backdrop, [&](ImDrawList& list) {
        // Measured inside the frame, since Dear ImGui has a current font to measure with once
        // NewFrame has run.
        size = ImGui::CalcTextSize("Varnix");
        list.AddText(ImVec2(4, 4), IM_COL32(255, 255, 255, 255), "Varnix");
    });
    // With no measured width, no pixel would count as text and the counts below would say nothing
    // about the font.
    ASSERT_GT(size.x, 10);
    int lit = 0;
    int outside = 0;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const bool inText = x >= 4 && y >= 4 && static_cast<float>(x) < 4 + size.x &&
                                static_cast<float>(y) < 4 + size.y;
            const bool isBackdrop = frame.pixel(x, y) == backdropPixel;
            // The backdrop's red is 40, so a value above 200 marks a pixel mostly covered by a
            // white glyph; fainter edge pixels are not counted.
            lit += inText && frame.pixel(x, y).r > 200 ? 1 : 0;
            outside += !inText && !isBackdrop ? 1 : 0;
        }
    }
    EXPECT_GT(lit, 20);
    EXPECT_EQ(outside, 0);
}

TEST(HeadlessRenderer, ResizingChangesTheSizeOfLaterFrames) {
    const ImGuiSession session;
    HeadlessRenderer renderer(64, 32);
    // The sizes grow and shrink in both directions and return to the first one. At 1x1 the halves
    // are 0, so the rectangle is the whole frame.
    const struct { int width, height; } sizes[] = {{20, 40}, {64, 32}, {1, 1}, {300, 7}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        renderer.resize(size.width, size.height);
        EXPECT_EQ(renderer.width(), size.width);
        EXPECT_EQ(renderer.height(), size.height);
        const int left = size.width / 2;
        const int top = size.height / 2;
        const Image frame = redRectFrame(renderer, left, top, size.width, size.height);
        // Shows that the new size reached Dear ImGui through the frame's start, as the test sets
        // no display size itself.
        EXPECT_EQ(ImGui::GetIO().DisplaySize.x, static_cast<float>(size.width));
        EXPECT_EQ(ImGui::GetIO().DisplaySize.y, static_cast<float>(size.height));
        expectRedRect(frame, left, top, size.width, size.height);
    }
}

TEST(HeadlessRenderer, RejectsDrawDataOfAnotherSizeStaleOrNone) {
    const ImGuiSession session;
    HeadlessRenderer renderer(64, 32);
    renderer.newFrame();
    ImGui::NewFrame();
    ImGui::Render();
    ImDrawData* drawData = ImGui::GetDrawData();
    ASSERT_NE(drawData, nullptr);
    // The draw data was made for a width of 64, so it no longer fits.
    renderer.resize(32, 32);
    EXPECT_THROW(renderer.render(drawData, backdrop), std::invalid_argument);
    // Now the sizes are no longer the question: NewFrame marks the earlier draw data invalid. The
    // pointer can still be passed, because the context owns what it points to.
    renderer.newFrame();
    ImGui::NewFrame();
    EXPECT_THROW(renderer.render(drawData, backdrop), std::invalid_argument);
    EXPECT_THROW(renderer.render(nullptr, backdrop), std::invalid_argument);
    // Closes the frame begun above, which no Render call ends.
    ImGui::EndFrame();
}

TEST(HeadlessRenderer, RejectsBadSizes) {
    const ImGuiSession session;
    // A zero, a negative and a far too large width or height: 1 << 20 is 1048576 pixels.
    for (const auto& [width, height] : {std::pair{0, 8}, std::pair{8, -1}, std::pair{1 << 20, 8}}) {
        EXPECT_THROW(HeadlessRenderer(width, height), std::invalid_argument)
            << width << "x" << height;
    }
    HeadlessRenderer renderer(8, 8);
    EXPECT_THROW(renderer.resize(8, 0), std::invalid_argument);
    // A refused resize must leave the old size in force.
    EXPECT_EQ(renderer.height(), 8);
}

TEST(HeadlessRenderer, NeedsADearImGuiContextWithoutARenderer) {
    // Relies on no context being current, which holds because DestroyContext clears the current
    // one when a session ends.
    EXPECT_THROW(HeadlessRenderer(8, 8), std::logic_error);
    const ImGuiSession session;
    // Never drawn with; it just has to be alive on this context while the second one is tried.
    const HeadlessRenderer first(8, 8);
    EXPECT_THROW(HeadlessRenderer(8, 8), std::logic_error);
}

TEST(HeadlessRenderer, RenderersFollowOneAnother) {
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const ImGuiSession session;
        HeadlessRenderer renderer(16 + round, 16);
        // Frame and rectangle are one column wider in each round, so an image kept from an earlier
        // round wouldn't match.
        const Image frame = redRectFrame(renderer, 0, 0, round + 1, 16);
        expectRedRect(frame, 0, 0, round + 1, 16);
    }
}

TEST(HeadlessRenderer, RenderersOnTwoContextsTakeTurns) {
    const ImGuiSession firstSession;
    // Held by pointer so that it can be destroyed in the middle of the test, before the session it
    // belongs to.
    auto first = std::make_unique<HeadlessRenderer>(32, 16);
    const ImGuiSession secondSession;
    HeadlessRenderer second(16, 32);
    const struct {
        const ImGuiSession* session;
        HeadlessRenderer* renderer;
        int right;
    } turns[] = {{&firstSession, first.get(), 5},
                 {&secondSession, &second, 9},
                 {&firstSession, first.get(), 3},
                 {&secondSession, &second, 2}};
    for (const auto& turn : turns) {
        // A renderer draws on the context it was made on, so that one must be current before its
        // frame starts. The frame sizes and the red widths differ between turns, so a mix-up
        // shows.
        ImGui::SetCurrentContext(turn.session->context);
        const Image frame = redRectFrame(*turn.renderer, 0, 0, turn.right, 4);
        expectRedRect(frame, 0, 0, turn.right, 4);
    }
    // The first renderer shuts down on its own context though the second one is current, and the
    // second renderer still draws after it.
    first.reset();
    // The last turn left the second session's context current, and destroying the first renderer
    // must not change that.
    expectRedRect(redRectFrame(second, 1, 1, 3, 3), 1, 1, 3, 3);
}

TEST(HeadlessRenderer, FramesWriteAsPngFiles) {
    const ImGuiSession session;
    HeadlessRenderer renderer(64, 32);
    const Image frame = redRectFrame(renderer, 4, 2, 10, 6);
    // The process number keeps test runs going on at the same time from writing to one file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("varnix-render-frame-" + std::to_string(::getpid()) + ".png");
    writePng(path, frame);
    const Image back = readPng(path);
    std::filesystem::remove(path);
    EXPECT_EQ(back.width, 64);
    EXPECT_EQ(back.height, 32);
    // The rectangle's first pixel, and then the first one diagonally past its last.
    EXPECT_EQ(back.pixel(4, 2), red);
    EXPECT_EQ(back.pixel(10, 6), backdropPixel);
    EXPECT_EQ(back.rgba, frame.rgba);
}

// A machine without Mesa's EGL driver or its software renderer gets an error that says what to
// install. Each case runs in a fresh process, since EGL reads its configuration once.
TEST(HeadlessRendererDeathTest, MissingDriversNameTheirPackages) {
    // This style starts the test program anew for the child instead of going on from a fork of
    // this process, where EGL may already be loaded by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* variable;
        const char* value;
        const char* package;
    } cases[] = {
        {"__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/egl-vendor.json", "libegl-mesa0"},
        {"LIBGL_DRIVERS_PATH", "/nonexistent", "libgl1-mesa-dri"},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                setenv(c.variable, c.value, 1);
                const ImGuiSession session;
                try {
                    // If this succeeds, the child ends with 0 and the expected code 3 is missed.
                    const HeadlessRenderer renderer(8, 8);
                } catch (const RenderError& error) {
                    // Goes to the error stream because EXPECT_EXIT matches its pattern against
                    // what the child writes there.
                    std::fprintf(stderr, "RenderError: %s\n", error.what());
                    std::exit(3);
                }
                std::exit(0);
            },
            ::testing::ExitedWithCode(3), std::string("RenderError: .*") + c.package)
            << c.variable;
    }
}

} // namespace
} // namespace hostsim
