/*
 * Tests the overlay at two levels. The first group runs real ImGui frames through the plugin,
 * takes the vertices left in the window's draw list, splits them into box, dot, diamond, tint and
 * glyphs, and compares these with pixel positions worked out by hand. The second group calls the
 * layout functions directly with plain numbers and needs no UI context. Both lean on one worked
 * example, a 1000 x 1000 display at scale 1 with the box centred on (500, 400). The split goes by
 * drawing order and by the glyph count the test gives, so a change to either in the plugin needs
 * the matching change here.
 */
#include "DecimalCommaLocale.h"
#include "FloatChecks.h"
#include "ImGuiAcrossReleases.h"
#include "PluginFixture.h"
#include "ui/OverlayLayout.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace Varnix::testing {
namespace {

// Puts the plugin into the worked example before each test: an offline match, a 1000 x 1000
// display, the box centred on (500, 400) and a dodge threshold of 0.5. Tests change single fields
// from there. load() comes before the first use of plugin, and the match is set before it so that
// the overlay has something to draw.
class OverlayTest : public PluginTest {
protected:
    OverlayTest() : ui(ImVec2(1000, 1000)) {
        world.setMatch(hostsim::MatchState::Offline);
        load();
        plugin->setUiContext(ui.address());
        plugin->winXPos.set(500);
        plugin->winYPos.set(400);
        // With a box half size of 50 this puts the diamond's corners 25 pixels from the centre,
        // which is where 475, 525, 375 and 425 in the expectations come from.
        plugin->dodgeThreshold.set(0.5f);
    }

    // Runs frames as the host does and returns the overlay window of the last one, if drawn.
    ImGuiWindow* frames(int count = 2) {
        for (int i = 0; i < count; ++i) {
            ImGui::NewFrame();
            plugin->renderWindow();
            ImGui::Render();
        }
        // ImGui keeps a window it has once created, so finding it by name doesn't show that the
        // last frame drew it. Active is cleared by NewFrame and set again by Begin, and so tells
        // the two apart. The returned window's draw list holds that frame's vertices until the
        // next NewFrame.
        ImGuiWindow* window = ImGui::FindWindowByName("Varnix");
        return window != nullptr && window->Active ? window : nullptr;
    }

    // The fields the worked example leaves: a 1000 x 1000 display at scale 1.
    void expectWorkedExampleFields() const {
        EXPECT_EQ(1000, plugin->displayWidth.get());
        EXPECT_EQ(1000, plugin->displayHeight.get());
        EXPECT_EQ(1, plugin->finalScale.get());
        EXPECT_EQ(200, plugin->windowWidth.get());
        EXPECT_EQ(200, plugin->windowHeight.get());
        EXPECT_EQ(50, plugin->boxHalfSize.get());
    }

    // Built before the constructor's body runs, so the address handed to the plugin there is
    // already valid.
    TestUiContext ui;
};

// A stroked quad reduced to what the tests compare: the middle line's corners in drawing order,
// and the stroke's width.
struct Outline {
    std::vector<ImVec2> corners;
    float thickness;
};

// A closed, non-anti-aliased outline: four vertices per edge, two each side of its start and
// end points. The library offsets them with a fast reciprocal square root, so the measured
// thickness is off by a few parts in ten thousand.
Outline outlineOf(const ImDrawVert* vertices) {
    Outline outline{{}, 0};
    for (int edge = 0; edge < 4; ++edge) {
        // Vertices 0 and 3 of an edge lie on opposite sides of its start point, so their midpoint
        // is the corner and their distance the stroke's width. For a one pixel edge starting at
        // (450, 450) they are about (450, 449.5) and (450, 450.5). The thickness kept is the last
        // edge's.
        const ImVec2 a = vertices[edge * 4].pos;
        const ImVec2 b = vertices[edge * 4 + 3].pos;
        outline.corners.push_back(ImVec2((a.x + b.x) / 2, (a.y + b.y) / 2));
        outline.thickness = std::hypot(a.x - b.x, a.y - b.y);
    }
    return outline;
}

// The overlay's primitives as read back from one window. Just one of diamondOutline and
// diamondFilled is filled in, depending on how the caller said the deadzone is drawn; the other
// stays empty.
struct Drawn {
    Outline box;
    ImVec2 dotCentre;
    float dotRadius;
    Outline diamondOutline;
    std::vector<ImVec2> diamondFilled;
    std::vector<ImDrawVert> tint;
    std::vector<ImDrawVert> glyphs;
    ImU32 boxColor, dotColor, diamondColor;
};

// Splits the window's vertices into the overlay's primitives, in the order they are drawn.
Drawn decompose(const ImGuiWindow& window, bool filledDiamond, int glyphCount) {
    const ImVector<ImDrawVert>& v = window.DrawList->VtxBuffer;
    // A filled quad has one vertex per corner, an outlined one four per edge.
    const int diamondCount = filledDiamond ? 4 : 16;
    // The dot's vertex count differs between ImGui releases, so it is what remains once the known
    // parts are taken off. With an outlined diamond and 12 glyphs that is the total less 16 + 16 +
    // 4 + 48 = 84. A wrong glyphCount therefore shifts the dot's end and each primitive after it.
    const int dotCount = v.Size - 16 - diamondCount - 4 - glyphCount * 4;
    EXPECT_GT(dotCount, 2);
    Drawn drawn{};
    drawn.box = outlineOf(&v[0]);
    drawn.boxColor = v[0].col;
    // The dot's centre is the middle of its vertices' extent: 1.77 closes the circle with its
    // first vertex repeated, so the mean of the vertices would lean towards that one.
    ImVec2 low(INFINITY, INFINITY);
    ImVec2 high(-INFINITY, -INFINITY);
    for (int i = 16; i < 16 + dotCount; ++i) {
        low = ImVec2(std::min(low.x, v[i].pos.x), std::min(low.y, v[i].pos.y));
        high = ImVec2(std::max(high.x, v[i].pos.x), std::max(high.y, v[i].pos.y));
    }
    drawn.dotCentre = ImVec2((low.x + high.x) / 2, (low.y + high.y) / 2);
    // The first vertex is enough for the radius here; TheStickDotIsACircleAtEverySize measures the
    // others too.
    drawn.dotRadius = std::hypot(v[16].pos.x - drawn.dotCentre.x, v[16].pos.y - drawn.dotCentre.y);
    drawn.dotColor = v[16].col;
    const int diamondStart = 16 + dotCount;
    drawn.diamondColor = v[diamondStart].col;
    if (filledDiamond) {
        for (int i = 0; i < 4; ++i) {
            drawn.diamondFilled.push_back(v[diamondStart + i].pos);
        }
    } else {
        drawn.diamondOutline = outlineOf(&v[diamondStart]);
    }
    const int tintStart = diamondStart + diamondCount;
    drawn.tint.assign(&v[tintStart], &v[tintStart] + 4);
    // Without read-outs the tint's four vertices are the last in the buffer. Indexing v at
    // tintStart + 4 would then fail ImVector's bounds assertion, so the start is reached by
    // pointer arithmetic and the range is simply empty.
    drawn.glyphs.assign(&v[tintStart] + 4, v.end());
    return drawn;
}

// Compares in order, so the same shape begun at another corner or wound the other way fails.
void expectCorners(const std::vector<ImVec2>& actual, std::initializer_list<ImVec2> expected) {
    // Must stop here on a mismatch, since the loop indexes actual by the expected corners. ASSERT
    // leaves just this function; the calling test runs on.
    ASSERT_EQ(expected.size(), actual.size());
    std::size_t i = 0;
    for (const ImVec2& corner : expected) {
        EXPECT_FLOAT_EQ(corner.x, actual[i].x) << "corner " << i;
        EXPECT_FLOAT_EQ(corner.y, actual[i].y) << "corner " << i;
        ++i;
    }
}

std::vector<ImVec2> positions(const std::vector<ImDrawVert>& vertices) {
    std::vector<ImVec2> result;
    for (const ImDrawVert& vertex : vertices) {
        result.push_back(vertex.pos);
    }
    return result;
}

// Where the first glyph of a text drawn at pos begins, at the given font scale, and how large its
// box is drawn there.
struct GlyphBox {
    ImVec2 corner, size;
};
// Rebuilds from the font's own metrics where ImGui puts a glyph, so the tests hold for whichever
// glyph data the release in use has. X0, Y0, X1 and Y1 are the glyph's box relative to the text
// position, brought to the drawn size by scale.
GlyphBox firstGlyph(char c, ImVec2 pos, float fontScale) {
    const ImFont& font = *ImGui::GetIO().Fonts->Fonts[0];
    const float size = testsupport::fontSize(font) * fontScale;
    const ImFontGlyph* glyph = testsupport::glyphAt(font, static_cast<ImWchar>(c), size);
    const float scale = testsupport::glyphsAt(font, size).scale;
    const ImVec2 offset = testsupport::fontDisplayOffset(font);
    return {ImVec2(pos.x + offset.x + glyph->X0 * scale, pos.y + offset.y + glyph->Y0 * scale),
            ImVec2((glyph->X1 - glyph->X0) * scale, (glyph->Y1 - glyph->Y0) * scale)};
}
ImVec2 firstGlyphCorner(char c, ImVec2 pos, float fontScale) {
    return firstGlyph(c, pos, fontScale).corner;
}

// The x span of a read-out's glyphs: glyphCount quads from the first one given.
struct Span {
    float left, right;
};
// first and glyphCount count glyphs, not vertices. Spaces make no quad and are left out: "X: 0.50"
// has seven characters but six glyphs. With no glyphs the span stays reversed, left at infinity
// and right at minus infinity.
Span glyphSpan(const std::vector<ImDrawVert>& glyphs, std::size_t first, std::size_t glyphCount) {
    Span span{INFINITY, -INFINITY};
    for (std::size_t i = first * 4; i < (first + glyphCount) * 4; ++i) {
        span.left = std::min(span.left, glyphs[i].pos.x);
        span.right = std::max(span.right, glyphs[i].pos.x);
    }
    return span;
}

// The vertices of a draw list that lie outside the clip rectangle they are drawn with, which
// the renderer cuts away.
int verticesOutsideTheirClip(const ImDrawList& list) {
    // Goes through the indices of each draw command, because the clip rectangle belongs to the
    // command and not to the vertex. A vertex shared by two triangles counts once for each use, so
    // the result is good for a comparison with zero and not as a number of distinct vertices.
    int outside = 0;
    const std::vector<testsupport::CommandIndices> indices = testsupport::commandIndices(list);
    for (std::size_t c = 0; c < indices.size(); ++c) {
        const ImDrawCmd& command = list.CmdBuffer[static_cast<int>(c)];
        const unsigned int first = indices[c].first;
        for (unsigned int i = first; i < first + command.ElemCount; ++i) {
            const ImVec2 p = list.VtxBuffer[static_cast<int>(list.IdxBuffer[static_cast<int>(i)] +
                                                             indices[c].vertexOffset)]
                                 .pos;
            const ImVec4& clip = command.ClipRect;
            // Written as not inside rather than as outside, so that a NaN position, for which each
            // comparison is false, is counted.
            if (!(p.x >= clip.x && p.x <= clip.z && p.y >= clip.y && p.y <= clip.w)) {
                ++outside;
            }
        }
    }
    return outside;
}

// A window that shows and takes nothing but what the plugin draws.
constexpr ImGuiWindowFlags overlayFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
    ImGuiWindowFlags_NoMouseInputs | ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus;

// Where the overlay's window lies on the display and how large it is.
void expectWindowAt(const ImGuiWindow& window, ImVec2 pos, ImVec2 size) {
    EXPECT_EQ(pos.x, window.Pos.x);
    EXPECT_EQ(pos.y, window.Pos.y);
    EXPECT_EQ(size.x, window.Size.x);
    EXPECT_EQ(size.y, window.Size.y);
}

constexpr ImU32 white = IM_COL32(255, 255, 255, 255);
// The tint's alpha of 0.1 becomes 26 in a packed colour: 0.1 x 255 is 25.5, which ImGui rounds up.
constexpr ImU32 redTint = IM_COL32(255, 0, 0, 26);
constexpr ImU32 greenTint = IM_COL32(0, 255, 0, 26);

// The frame behind the other drawing tests. The window is 200 pixels wide around (500, 400), so it
// starts at (400, 300), and the box reaches 50 pixels from the centre. Corners run from the bottom
// left to the right and then up, in a y that grows downwards; the diamond starts at its left
// corner.
TEST_F(OverlayTest, TheWorkedExampleLaysOutEveryPrimitive) {
    const ImGuiWindow* window = frames();
    ASSERT_NE(nullptr, window);
    expectWindowAt(*window, {400, 300}, {200, 200});
    EXPECT_EQ(overlayFlags, window->Flags & overlayFlags);
    // With that flag ImGui would fit the window to its contents and ignore the size the layout
    // gives.
    EXPECT_EQ(0, window->Flags & ImGuiWindowFlags_AlwaysAutoResize);

    // Twelve glyphs are the six each of "X: 0.00" and "Y: 0.00" without their spaces.
    const Drawn drawn = decompose(*window, false, 12);
    expectCorners(drawn.box.corners, {{450, 450}, {550, 450}, {550, 350}, {450, 350}});
    EXPECT_NEAR(1, drawn.box.thickness, 1e-3);
    EXPECT_NEAR(500, drawn.dotCentre.x, 1e-3);
    EXPECT_NEAR(400, drawn.dotCentre.y, 1e-3);
    EXPECT_NEAR(2.5, drawn.dotRadius, 1e-3);
    expectCorners(drawn.diamondOutline.corners, {{475, 400}, {500, 425}, {525, 400}, {500, 375}});
    EXPECT_NEAR(1, drawn.diamondOutline.thickness, 1e-3);
    // The tint lies one pixel inside the box on each side, so it doesn't cover the outline.
    expectCorners(positions(drawn.tint), {{451, 449}, {549, 449}, {549, 351}, {451, 351}});
    EXPECT_EQ(redTint, drawn.tint[0].col);
    EXPECT_EQ(white, drawn.boxColor);
    EXPECT_EQ(white, drawn.dotColor);
    EXPECT_EQ(white, drawn.diamondColor);

    ASSERT_EQ(48u, drawn.glyphs.size());
    const ImVec2 x = firstGlyphCorner('X', ImVec2(450, 450), 1);
    const ImVec2 y = firstGlyphCorner('Y', ImVec2(500, 450), 1);
    EXPECT_FLOAT_EQ(x.x, drawn.glyphs[0].pos.x);
    EXPECT_FLOAT_EQ(x.y, drawn.glyphs[0].pos.y);
    // Vertex 24 opens the seventh glyph, the Y that follows the six glyphs of the X read-out.
    EXPECT_FLOAT_EQ(y.x, drawn.glyphs[24].pos.x);
    EXPECT_FLOAT_EQ(y.y, drawn.glyphs[24].pos.y);
    EXPECT_EQ(white, drawn.glyphs[0].col);

    expectWorkedExampleFields();
}

// The tint is red while |x| + |y| is below the threshold less the shrink, and green from the edge
// on. 0.25 + 0.25 reaches 0.5 and is green; 0.25 + 0.24 is 0.49 and stays red. A NaN sum is not
// below the threshold, so it is green as well.
TEST_F(OverlayTest, TheTintTurnsGreenOnTheDeadzoneEdge) {
    struct Case {
        float x, y, shrink;
        ImU32 tint;
    };
    const Case cases[] = {
        {0.25f, 0.25f, 0, greenTint}, {0.2f, 0.2f, 0, redTint}, {-0.25f, 0.24f, 0, redTint},
        {0, 0, 0.5f, greenTint}, // a fold collapses the deadzone onto the centre
        {NAN, 0, 0, greenTint},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y << " shrink " << c.shrink);
        plugin->stickX.set(c.x);
        plugin->stickY.set(c.y);
        plugin->deadzoneShrink.set(c.shrink);
        const ImGuiWindow* window = frames();
        ASSERT_NE(nullptr, window);
        // A minus sign adds one glyph to the usual 12, and "X: nan" has five glyphs where "X:
        // 0.00" has six, which makes 11.
        const int glyphs = std::isnan(c.x) ? 11 : 12 + (c.x < 0 ? 1 : 0);
        const Drawn drawn = decompose(*window, false, glyphs);
        EXPECT_EQ(c.tint, drawn.tint[0].col);
        if (c.shrink != 0) {
            expectCorners(drawn.diamondOutline.corners,
                          {{500, 400}, {500, 400}, {500, 400}, {500, 400}});
        }
    }
}

// Stick up is positive while display y grows downwards, so (-1, 1) moves the dot 50 pixels left to
// 450 and 50 pixels up to 350, onto the box's top left corner. The 13th glyph is the minus sign of
// the X read-out.
TEST_F(OverlayTest, TheStickDotFollowsTheStickWithYUp) {
    plugin->stickX.set(-1);
    plugin->stickY.set(1);
    const ImGuiWindow* window = frames();
    ASSERT_NE(nullptr, window);
    const Drawn drawn = decompose(*window, false, 13);
    EXPECT_NEAR(450, drawn.dotCentre.x, 1e-3);
    EXPECT_NEAR(350, drawn.dotCentre.y, 1e-3);
}

// The dot's vertices with the closing repeat of the first left out: 1.75 to 1.77 close a circle
// of 12 segments that way, earlier releases don't.
std::vector<ImVec2> distinctDotVertices(const ImGuiWindow& window, int glyphCount) {
    const ImVector<ImDrawVert>& v = window.DrawList->VtxBuffer;
    // Takes off an outlined diamond, the tint and the glyphs from the end; a filled diamond would
    // need 4 in place of the 16.
    const int dotEnd = v.Size - 16 - 4 - glyphCount * 4;
    std::vector<ImVec2> vertices;
    for (int i = 16; i < dotEnd; ++i) {
        const bool repeat = std::ranges::any_of(vertices, [&](ImVec2 seen) {
            // The margin is far below the gap between true neighbours: the smallest dot tested,
            // radius 0.5 with 12 segments, has them about 0.26 pixels apart.
            return std::hypot(seen.x - v[i].pos.x, seen.y - v[i].pos.y) < 1e-4f;
        });
        if (!repeat) {
            vertices.push_back(v[i].pos);
        }
    }
    return vertices;
}

TEST_F(OverlayTest, TheStickDotIsACircleAtEverySize) {
    // The 1.7x line tessellates as 1.75 derives it from the radius, with a largest error of 1.6
    // pixels: the plugin gives that count where the release has no automatic one, or where its
    // automatic one can't take the radius (below 1). Later releases derive their own count with
    // a largest error of 0.3 pixels, from 4 segments for the smallest dots.
    struct Case {
        float stickLocationSize; // the radius is half of it on this display
        std::size_t segments;
    };
    // The counts are 2 pi / acos((r - 1.6) / r), cut to a whole number and at least 12. Size 80 is
    // radius 40: acos(0.96) is 0.284, which gives 22.1 and so 22. Size 5 is radius 2.5 and would
    // give 5, so it is raised to 12.
    const Case cases[] = {{1, 12}, {1.5f, 12}, {5, 12}, {80, 22}, {100, 24}, {300, 42}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "stick location size " << c.stickLocationSize);
        plugin->stickLocationSize.set(c.stickLocationSize);
        const ImGuiWindow* window = frames();
        ASSERT_NE(nullptr, window);
        const std::vector<ImVec2> vertices = distinctDotVertices(*window, 12);
#if IMGUI_VERSION_NUM < 17800
        EXPECT_EQ(c.segments, vertices.size());
#else
        EXPECT_GE(vertices.size(), 4u);
#endif
        const float radius = c.stickLocationSize / 2;
        for (const ImVec2& vertex : vertices) {
            // The margin grows with the radius, as rounding does; a fixed one would be too loose
            // for the smallest dot or too tight for the largest.
            EXPECT_NEAR(radius, std::hypot(vertex.x - 500, vertex.y - 400), radius * 1e-3f);
        }
    }
}

// Turning the border off switches the diamond from an outline to a fill with the same corners, and
// turning the numbers off leaves the tint as the last thing drawn.
TEST_F(OverlayTest, AFilledDeadzoneWithoutReadOuts) {
    plugin->showDodgeDeadzoneBorder.set(false);
    plugin->showNums.set(false);
    plugin->dodgeDeadzoneColor.set({0, 0, 1, 1});
    const ImGuiWindow* window = frames();
    ASSERT_NE(nullptr, window);
    const Drawn drawn = decompose(*window, true, 0);
    expectCorners(drawn.diamondFilled, {{475, 400}, {500, 425}, {525, 400}, {500, 375}});
    EXPECT_EQ(IM_COL32(0, 0, 255, 255), drawn.diamondColor);
    EXPECT_TRUE(drawn.glyphs.empty());
}

// Lengths double around the unmoved centre: the window's side is 400 and starts at 500 - 200 =
// 300, and the box reaches 100 pixels out. The box's outline and the tint's inset stay at one
// pixel, while the deadzone's border is scaled to two.
TEST_F(OverlayTest, ScaleTwoDoublesSizesButKeepsTheCentreOutlineAndInset) {
    plugin->scale.set(2);
    const ImGuiWindow* window = frames();
    ASSERT_NE(nullptr, window);
    expectWindowAt(*window, {300, 200}, {400, 400});
    const Drawn drawn = decompose(*window, false, 12);
    expectCorners(drawn.box.corners, {{400, 500}, {600, 500}, {600, 300}, {400, 300}});
    EXPECT_NEAR(1, drawn.box.thickness, 1e-3);
    EXPECT_NEAR(5, drawn.dotRadius, 1e-3);
    expectCorners(drawn.diamondOutline.corners, {{450, 400}, {500, 450}, {550, 400}, {500, 350}});
    EXPECT_NEAR(2, drawn.diamondOutline.thickness, 2e-3);
    expectCorners(positions(drawn.tint), {{401, 499}, {599, 499}, {599, 301}, {401, 301}});
    const GlyphBox x = firstGlyph('X', ImVec2(400, 500), 2);
    EXPECT_FLOAT_EQ(x.corner.x, drawn.glyphs[0].pos.x);
    EXPECT_FLOAT_EQ(x.corner.y, drawn.glyphs[0].pos.y);
    // Vertices 0 and 2 of a glyph's quad are its top left and bottom right corners, so their
    // difference is the drawn size. This catches a read-out put in the right place but drawn with
    // an unscaled font.
    EXPECT_FLOAT_EQ(x.size.x, drawn.glyphs[2].pos.x - drawn.glyphs[0].pos.x);
    EXPECT_FLOAT_EQ(x.size.y, drawn.glyphs[2].pos.y - drawn.glyphs[0].pos.y);
}

TEST_F(OverlayTest, NothingIsDrawnOutsideAMatchOrAfterItEnded) {
    for (const hostsim::MatchState state :
         {hostsim::MatchState::None, hostsim::MatchState::Ended}) {
        world.setMatch(state);
        EXPECT_EQ(nullptr, frames());
        // These are the values the fields have before the overlay is first drawn. They hold as
        // long as no earlier frame in this test drew it, so the state that does draw comes last.
        EXPECT_EQ(100, plugin->displayWidth.get());
        EXPECT_EQ(100, plugin->displayHeight.get());
        EXPECT_EQ(1, plugin->finalScale.get());
        EXPECT_EQ(0, plugin->windowWidth.get());
    }
    world.setMatch(hostsim::MatchState::Online);
    EXPECT_NE(nullptr, frames());
}

TEST_F(OverlayTest, ANegativeXReadOutPushesTheYReadOutOneSpaceRight) {
    // "X: " and a value 56 pixels wide at scale 1 reach the box's bottom-edge middle at 500;
    // 49 pixels do not, and the Y read-out keeps its place there.
    struct Case {
        float displayHeight, stickX;
        std::size_t xGlyphs;
        // The first expected values are sums of the box's left edge, the text's width and one
        // space, at 7 pixels a character: "X: -0.50" has 8 characters, so 450 + 56 + 7 = 513.
        float yLeft; // where the Y read-out's text starts
    };
    const Case cases[] = {
        {1000, 0.5f, 6, 500},
        {1000, -0.5f, 7, 450 + 56 + 7},
        {1000, -1, 7, 450 + 56 + 7},
        {1000, -10.25f, 8, 450 + 63 + 7},
#if IMGUI_VERSION_NUM >= 19200
        // 1.92 makes the glyphs anew at 14.04 pixels, each 8 pixels wide: the X read-out is 64
        // pixels, and 56 for "X: 0.25", which then reaches 500 too.
        {1080, -0.5f, 7, 446 + 64 + 8},
        {1080, 0.25f, 6, 446 + 56 + 8},
#else
        // At 1.08 the glyphs are scaled: the X read-out is 60.48 pixels, measured as 61, and a
        // space 7.56, as 8.
        {1080, -0.5f, 7, 446 + 61 + 8},
        {1080, 0.25f, 6, 500},
#endif
    };
    // A display 1080 high gives a box half size of 54, hence the left edge at 446. Where glyphs
    // are scaled, "X: 0.25" is 7 x 7.56 = 52.92 pixels, measured as 53; it ends at 499, just short
    // of 500, and the Y read-out stays.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.stickX << " at " << c.displayHeight);
        ImGui::GetIO().DisplaySize = ImVec2(1000, c.displayHeight);
        plugin->stickX.set(c.stickX);
        const ImGuiWindow* window = frames();
        ASSERT_NE(nullptr, window);
        // The Y read-out is "Y: 0.00" in each case and gives the other six glyphs.
        const Drawn drawn = decompose(*window, false, static_cast<int>(c.xGlyphs) + 6);
        const float fontScale = c.displayHeight / 1000;
        // Just the x of this corner is compared, so the fixed y of 450 does no harm on the taller
        // display.
        const ImVec2 y = firstGlyphCorner('Y', ImVec2(c.yLeft, 450), fontScale);
        EXPECT_FLOAT_EQ(y.x, drawn.glyphs[c.xGlyphs * 4].pos.x);
        EXPECT_LT(glyphSpan(drawn.glyphs, 0, c.xGlyphs).right,
                  glyphSpan(drawn.glyphs, c.xGlyphs, 6).left);
    }
}

// ImGui can apply a window's new position or size a frame late, which would cut off part of the
// overlay. Each case changes something after a settled state and looks at the very next frame.
TEST_F(OverlayTest, TheFirstFrameAfterAChangeDrawsTheWholeOverlayInsideItsClip) {
    struct Case {
        const char* what;
        float winX, winY, scale, displayHeight;
        ImVec2 windowPos, windowSize;
    };
    const Case cases[] = {
        {"a jump of the position", 200, 150, 1, 1000, {100, 50}, {200, 200}},
        {"a larger scale", 500, 400, 2, 1000, {300, 200}, {400, 400}},
        {"a taller display", 500, 400, 1, 1500, {350, 250}, {300, 300}},
        {"a smaller scale", 500, 400, 0.5f, 1000, {450, 350}, {100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Back to the worked example first, so that each case measures one change and not the
        // leftovers of the case before.
        ImGui::GetIO().DisplaySize = ImVec2(1000, 1000);
        plugin->winXPos.set(500);
        plugin->winYPos.set(400);
        plugin->scale.set(1);
        ASSERT_NE(nullptr, frames());

        ImGui::GetIO().DisplaySize = ImVec2(1000, c.displayHeight);
        plugin->winXPos.set(c.winX);
        plugin->winYPos.set(c.winY);
        plugin->scale.set(c.scale);
        // One frame, not the default two: a second would give a late size or clip rectangle time
        // to settle and hide the fault.
        const ImGuiWindow* window = frames(1);
        ASSERT_NE(nullptr, window);
        expectWindowAt(*window, c.windowPos, c.windowSize);
        // The box's half size is a quarter of the window's side, as in 200 / 4 = 50, which leaves
        // a margin of the same width around the box.
        const float half = c.windowSize.x / 4;
        const Drawn drawn = decompose(*window, false, 12);
        expectCorners(drawn.box.corners, {{c.winX - half, c.winY + half},
                                          {c.winX + half, c.winY + half},
                                          {c.winX + half, c.winY - half},
                                          {c.winX - half, c.winY - half}});
        EXPECT_EQ(0, verticesOutsideTheirClip(*window->DrawList));
    }
}

// The first frames set the fields to the worked example's values. Scale and display then change,
// so a render that wrote the fields despite the skipped window would leave other values, and a
// style pushed without its pop would show in the stack's depth.
TEST_F(OverlayTest, ABeginReturningFalseLeavesTheStyleStackAndTheFields) {
    ASSERT_NE(nullptr, frames());
    plugin->scale.set(3);
    ImGui::GetIO().DisplaySize = ImVec2(800, 600);
    ImGui::NewFrame();
    // Taken after NewFrame and right before the render call, so the difference is the plugin's
    // alone.
    const int depth = testsupport::styleVarDepth(*GImGui);
    // A hidden window skips its items: the library's Begin returns false.
    ImGui::FindWindowByName("Varnix")->HiddenFramesCanSkipItems = 2;
    plugin->renderWindow();
    EXPECT_EQ(depth, testsupport::styleVarDepth(*GImGui));
    expectWorkedExampleFields();
    ImGui::Render();
}

// The C library's number formatting follows the process's locale and would print "X: -0,50" under
// this one. The cases also fix the rounding, where the exact tie 0.125 becomes 0.12, the sign of
// negative zero, and the fallback to the prefix when the number doesn't fit.
TEST(OverlayLayoutTest, FixedTextShowsItsDecimalsWhateverTheLocale) {
    if (const std::string why = testsupport::withoutDecimalCommaLocale(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    // Copied because the next setlocale call may overwrite the string the returned pointer refers
    // to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(nullptr, std::setlocale(LC_ALL, testsupport::decimalCommaLocale));
    const struct {
        const char* prefix;
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {"X: ", -0.5, 2, "X: -0.50"},
        {"X: ", 0, 2, "X: 0.00"},
        {"X: ", 0.125, 2, "X: 0.12"},
        {"X: ", static_cast<double>(1.2f), 2, "X: 1.20"},
        {"X: ", -0.0, 2, "X: -0.00"},
        {"X: ", static_cast<double>(1e30f), 2, "X: 1000000015047466219876688855040.00"},
        {"Y: ", std::numeric_limits<double>::quiet_NaN(), 2, "Y: nan"},
        {"Y: ", -std::numeric_limits<double>::infinity(), 2, "Y: -inf"},
        {"Final scale: ", 1.5, 6, "Final scale: 1.500000"},
        {"Final scale: ", static_cast<double>(0.6f), 6, "Final scale: 0.600000"},
        {"Final scale: ", static_cast<double>(1.08f), 6, "Final scale: 1.080000"},
        {"Final scale: ", static_cast<double>(3e38f), 6,
         "Final scale: 300000000549775575777803994281145270272.000000"},
        {"X: ", 1e300, 2, "X: "}, // too long for the text: the prefix alone
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.text, fixedText(c.prefix, c.value, c.decimals).data());
    }
    // The locale belongs to the whole process, so later tests would inherit the comma. The loop
    // uses EXPECT, which doesn't leave the test early, so this line is reached after a mismatch
    // too.
    std::setlocale(LC_ALL, previous.c_str());
}

// From xRight >= planned on, the read-out starts at xRight + space: 506 + 7 = 513. Below that it
// stays where planned, and a NaN, which fails the comparison, keeps it there as well.
TEST(OverlayLayoutTest, TheYReadOutMovesOnlyWhenTheXReadOutWouldReachIt) {
    const struct {
        float planned, xRight, space, left;
    } cases[] = {
        {500, 499, 7, 500},                               // fits: stays
        {500, 499.99f, 7, 500},                           // fits by a hair
        {500, 500, 7, 507},                               // touching counts as reaching
        {500, 506, 7, 513},                               // "X: -0.50" at scale 1
        {540, 607, 14, 621},                              // at scale 2
        {500, -INFINITY, 7, 500},     {500, NAN, 7, 500}, // nothing to measure: the layout's place
        {500, INFINITY, 7, INFINITY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.planned << ", " << c.xRight << ", " << c.space);
        EXPECT_FLOAT_EQ(c.left, yReadoutLeft(c.planned, c.xRight, c.space));
    }
}

// The final scale is the scale times the display's height over 1000, and lengths follow from it:
// for 1080 that is 1.08, a side of 200 x 1.08 = 216 and a box half size of 54. The window starts
// half a side left of and above the centre (500, 400).
TEST(OverlayLayoutTest, SizesFollowTheDisplayHeightAndScale) {
    const struct {
        float scale, height;
        float finalScale, side, half, x, y;
    } cases[] = {
        {1, 1000, 1, 200, 50, 400, 300},
        {1, 1080, 1.08f, 216, 54, 500 - 108, 400 - 108},
        {2, 1000, 2, 400, 100, 300, 200},
    };
    for (const auto& c : cases) {
        const OverlaySizes sizes = overlaySizes(c.scale, c.height, 500, 400);
        EXPECT_FLOAT_EQ(c.finalScale, sizes.finalScale);
        EXPECT_FLOAT_EQ(c.side, sizes.windowSide);
        EXPECT_FLOAT_EQ(c.half, sizes.boxHalfSize);
        EXPECT_FLOAT_EQ(c.x, sizes.windowPos.x);
        EXPECT_FLOAT_EQ(c.y, sizes.windowPos.y);
    }
}

// The lower bound is 50 times the final scale; the upper one is the display's size less a quarter
// of the window's width. At 0.6 on 800 x 600 this gives 30 and 800 - 30 = 770. Read-outs take
// another 12 pixels times the scale off the bottom: 600 - 30 - 7.2 = 562.8. Before the first
// drawing the window's width is 0, so x reaches up to the full 100.
TEST(OverlayLayoutTest, PositionBoundsKeepTheBoxAndItsReadOutsOnTheDisplay) {
    const struct {
        const char* what;
        float finalScale, displayWidth, displayHeight, windowWidth;
        bool showNums;
        Range x, y;
    } cases[] = {
        {"never drawn", 1, 100, 100, 0, true, {50, 100}, {50, 88}},
        {"never drawn, no read-outs", 1, 100, 100, 0, false, {50, 100}, {50, 100}},
        {"800 x 600 at scale 1", 0.6f, 800, 600, 120, true, {30, 770}, {30, 562.8f}},
        {"800 x 600 at scale 1, no read-outs", 0.6f, 800, 600, 120, false, {30, 770}, {30, 570}},
        // The box does not fit: passed reversed as they are.
        {"800 x 600 at scale 10", 6, 800, 600, 1200, true, {300, 500}, {300, 228}},
        {"1920 x 1080 at scale 1", 1.08f, 1920, 1080, 216, true, {54, 1866}, {54, 1013.04f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PositionBounds bounds = positionBounds(c.finalScale, c.displayWidth, c.displayHeight,
                                                     c.windowWidth, c.showNums);
        EXPECT_FLOAT_EQ(c.x.lower, bounds.x.lower);
        EXPECT_FLOAT_EQ(c.x.upper, bounds.x.upper);
        EXPECT_FLOAT_EQ(c.y.lower, bounds.y.lower);
        EXPECT_FLOAT_EQ(c.y.upper, bounds.y.upper);
    }
}

// Uses the helper that takes two NaNs as equal, since EXPECT_FLOAT_EQ fails on them. Corner order
// counts here too.
void expectQuad(const Quad& expected, const Quad& actual, const char* what) {
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(::testing::Message() << what << " corner " << i);
        testsupport::expectFloatEqOrBothNan(expected[i].x, actual[i].x, "x");
        testsupport::expectFloatEqOrBothNan(expected[i].y, actual[i].y, "y");
    }
}

// Checks the shapes as computed, before ImGui turns them into vertices. This reaches what the draw
// list can't show, such as the radius of a dot that isn't drawn or the text of hidden read-outs.
TEST(OverlayLayoutTest, ShapesFollowTheFieldsAroundTheCentre) {
    // Filled by position, so a field added to or moved within OverlayInputs shifts the values
    // after it. They are the worked example's inputs, with box half size 50, dot size 5, threshold
    // 0.5 and alpha 0.1.
    const OverlayInputs defaults{50, 1, 0, 0, 5, 0.5f, 0, true, 1, 0.1f, true};
    struct Case {
        const char* what;
        OverlayInputs in;
        Quad box;
        Point dotCentre;
        bool dotDrawn;
        float dotRadius;
        Quad diamond;
        bool diamondFilled;
        float diamondThickness;
        Quad tint;
        bool red;
        Point xTextPos, yTextPos;
        const char* xText;
        const char* yText;
    };
    // The same numbers TheWorkedExampleLaysOutEveryPrimitive reads back from the draw list; a
    // change to the layout has to be made in both.
    const Case workedExample{"the worked example",
                             defaults,
                             {{{450, 450}, {550, 450}, {550, 350}, {450, 350}}},
                             {500, 400},
                             true,
                             2.5f,
                             {{{475, 400}, {500, 425}, {525, 400}, {500, 375}}},
                             false,
                             1,
                             {{{451, 449}, {549, 449}, {549, 351}, {451, 351}}},
                             true,
                             {450, 450},
                             {500, 450},
                             "X: 0.00",
                             "Y: 0.00"};
    // Each other case: the worked example with some inputs changed, and what that changes.
    const auto changed = [&workedExample](const char* what, auto changeInputs,
                                          auto changeExpected) {
        // Works on a copy, so no case sees another's changes. Expected values a case doesn't touch
        // stay the worked example's, which also checks that its inputs leave them alone.
        Case c = workedExample;
        c.what = what;
        changeInputs(c.in);
        changeExpected(c);
        return c;
    };
    const Case cases[] = {
        workedExample,
        changed(
            "scale 2, the stick up left, a filled deadzone",
            [](OverlayInputs& in) {
                in.boxHalfSize = 100;
                in.finalScale = 2;
                in.stickX = -1;
                in.stickY = 1;
                in.showDodgeDeadzoneBorder = false;
                in.dodgeDeadzoneBorderThickness = 1.5f;
            },
            [](Case& c) {
                c.box = {{{400, 500}, {600, 500}, {600, 300}, {400, 300}}};
                // A full deflection moves the dot by the whole half size: 500 - 100 and 400 - 100.
                c.dotCentre = {400, 300};
                c.dotRadius = 5;
                c.diamond = {{{450, 400}, {500, 450}, {550, 400}, {500, 350}}};
                c.diamondFilled = true;
                // The border's thickness is multiplied by the final scale: 1.5 x 2.
                c.diamondThickness = 3;
                c.tint = {{{401, 499}, {599, 499}, {599, 301}, {401, 301}}};
                c.red = false;
                c.xTextPos = {400, 500};
                c.yTextPos = {500, 500};
                c.xText = "X: -1.00";
                c.yText = "Y: 1.00";
            }),
        changed(
            "a fold: the deadzone collapses onto the centre, a dot too small to draw",
            [](OverlayInputs& in) {
                in.deadzoneShrink = 0.5f;
                in.stickLocationSize = 0.001f;
            },
            [](Case& c) {
                // The radius, 0.001 / 2, is still reported; the flag is what keeps such a dot from
                // being drawn.
                c.dotDrawn = false;
                c.dotRadius = 0.0005f;
                c.diamond = {{{500, 400}, {500, 400}, {500, 400}, {500, 400}}};
                // The shrink brings the threshold to 0, and a stick at rest with a sum of 0
                // already reaches that.
                c.red = false;
            }),
        changed(
            "on the deadzone's edge, a huge dot, no read-outs",
            [](OverlayInputs& in) {
                in.stickX = 0.25f;
                in.stickY = -0.25f;
                in.stickLocationSize = 1e30f;
                in.showNums = false;
            },
            [](Case& c) {
                c.dotCentre = {512.5f, 412.5f};
                // Half of 1e30 is held to a limit of 1e6 pixels.
                c.dotRadius = 1e6f;
                c.red = false;
                // The texts are made even with the read-outs switched off; showNums alone says
                // whether they are to be drawn.
                c.xText = "X: 0.25";
                c.yText = "Y: -0.25";
            }),
        changed(
            "a NaN stick", [](OverlayInputs& in) { in.stickX = NAN; },
            [](Case& c) {
                // The NaN spoils the dot's x and nothing else of the geometry: y comes from the
                // other axis, and the box, diamond and tint don't depend on the stick.
                c.dotCentre.x = NAN;
                c.red = false;
                c.xText = "X: nan";
            }),
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const OverlayShapes shapes = overlayShapes(c.in, Point{500, 400});
        expectQuad(c.box, shapes.box, "box");
        testsupport::expectFloatEqOrBothNan(c.dotCentre.x, shapes.dotCentre.x, "dot x");
        testsupport::expectFloatEqOrBothNan(c.dotCentre.y, shapes.dotCentre.y, "dot y");
        EXPECT_EQ(c.dotDrawn, shapes.dotDrawn);
        EXPECT_FLOAT_EQ(c.dotRadius, shapes.dotRadius);
        expectQuad(c.diamond, shapes.diamond, "diamond");
        EXPECT_EQ(c.diamondFilled, shapes.diamondFilled);
        EXPECT_FLOAT_EQ(c.diamondThickness, shapes.diamondThickness);
        expectQuad(c.tint, shapes.tint, "tint");
        // The tint is pure red or pure green, so the two channels are opposites, and the alpha is
        // passed through from the inputs unchanged.
        EXPECT_EQ(c.red ? 1 : 0, shapes.tintColor.R);
        EXPECT_EQ(c.red ? 0 : 1, shapes.tintColor.G);
        EXPECT_EQ(0, shapes.tintColor.B);
        EXPECT_FLOAT_EQ(c.in.dodgeDeadzoneCrossedAlpha, shapes.tintColor.A);
        EXPECT_EQ(c.in.showNums, shapes.showNums);
        EXPECT_FLOAT_EQ(c.xTextPos.x, shapes.xTextPos.x);
        EXPECT_FLOAT_EQ(c.xTextPos.y, shapes.xTextPos.y);
        EXPECT_FLOAT_EQ(c.yTextPos.x, shapes.yTextPos.x);
        EXPECT_FLOAT_EQ(c.yTextPos.y, shapes.yTextPos.y);
        EXPECT_STREQ(c.xText, shapes.xText.data());
        EXPECT_STREQ(c.yText, shapes.yText.data());
    }
}

} // namespace
} // namespace Varnix::testing
