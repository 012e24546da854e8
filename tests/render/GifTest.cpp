// The demo animation's GIF files: one shared palette that keeps the colours asked for exactly,
// frames that read back as written, and the crop around the overlay.
#include "render/Gif.h"
#include "TestFiles.h"
#include "render/RenderError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using hostsim::Image;
using hostsim::Rgb;
using hostsim::Rgba;

constexpr Rgba backdrop{40, 40, 40, 255};
// The overlay's two tints at alpha 0.1 over the backdrop: rare in a frame, and never to be
// confused with their neighbours.
constexpr Rgb redTint{61, 36, 36};
// Green works out as red does: the backdrop gives 40 * 0.9 = 36 in each channel, and the tinted
// channel gains 255 * 0.1 = 25.5, which makes 61.5, held here as 61.
constexpr Rgb greenTint{36, 61, 36};

// Half backdrop, half a gradient of far more than 256 colours, with a few tint pixels.
Image busyFrame(int index) {
    Image frame = Image::filled(64, 48, backdrop);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = frame.width / 2; x < frame.width; ++x) {
            // Column 32, row 0 of frame 0 is (128, 0, 32); column 63, row 47 of frame 2 is (252,
            // 235, 183). Red differs by column and green by row, so one frame has 32 * 48 = 1536
            // gradient colours. An index above 3 would wrap blue past 255.
            frame.setPixel(x, y,
                           {static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 5),
                            static_cast<std::uint8_t>(index * 60 + x), 255});
        }
    }
    // Both tint pixels lie in the left half, which the gradient loop doesn't touch.
    frame.setPixel(3, 3, {redTint.r, redTint.g, redTint.b, 255});
    frame.setPixel(4, 3, {greenTint.r, greenTint.g, greenTint.b, 255});
    return frame;
}

TEST(Gif, ThePaletteKeepsTheColoursAskedForThenTheCommonestOnes) {
    const std::vector<Image> frames{busyFrame(0), busyFrame(1)};
    // Green comes first and again at the end: the kept colours must lead the palette in the order
    // given, with the repeat dropped, so that the frames' commonest colour lands at index 2.
    const Rgb keep[] = {greenTint, redTint, greenTint};
    const std::vector<Rgb> palette = hostsim::gifPalette(frames, keep);
    ASSERT_LE(palette.size(), 256U);
    // Ends the test here if the palette is too short for the fixed indexes read below.
    ASSERT_GT(palette.size(), 3U);
    EXPECT_EQ(greenTint, palette[0]);
    EXPECT_EQ(redTint, palette[1]);
    // Half of every frame is the backdrop.
    EXPECT_EQ((Rgb{40, 40, 40}), palette[2]);
    for (const Rgb colour : palette) {
        EXPECT_EQ(1, std::count(palette.begin(), palette.end(), colour));
    }

    std::vector<Rgb> distinct;
    // These are 257 different colours, one more than a GIF palette holds: i = 255 gives (255, 0,
    // 0) and i = 256 gives (0, 1, 0).
    for (int i = 0; i < 257; ++i) {
        distinct.push_back(
            {static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>(i / 256), 0});
    }
    EXPECT_THROW(hostsim::gifPalette(frames, distinct), std::invalid_argument);
    // Repeats count once.
    const std::vector<Rgb> repeats(257, Rgb{});
    // Black is in neither frame, as the gradient's red starts at 128, so it can reach the palette
    // through the kept list alone.
    const std::vector<Rgb> once = hostsim::gifPalette(frames, repeats);
    EXPECT_EQ(Rgb{}, once[0]);
    EXPECT_EQ(1, std::count(once.begin(), once.end(), Rgb{}));
}

TEST(Gif, FramesReadBackWithTheKeptColoursExactAndTheRestNearest) {
    const HostFolder folder;
    const std::filesystem::path path = folder.path() / "busy.gif";
    // Blue runs over 32 to 63, 92 to 123 and 152 to 183 in the three frames, so their 4608
    // gradient colours all differ and must share the few entries left beside the tints and the
    // backdrop.
    const std::vector<Image> frames{busyFrame(0), busyFrame(1), busyFrame(2)};
    const Rgb keep[] = {redTint, greenTint};
    hostsim::writeGif(path, frames, 50, keep);

    const std::vector<Image> read = hostsim::readGif(path);
    ASSERT_EQ(3U, read.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(64, read[i].width);
        ASSERT_EQ(48, read[i].height);
        EXPECT_EQ((Rgba{redTint.r, redTint.g, redTint.b, 255}), read[i].pixel(3, 3));
        EXPECT_EQ((Rgba{greenTint.r, greenTint.g, greenTint.b, 255}), read[i].pixel(4, 3));
        EXPECT_EQ(backdrop, read[i].pixel(20, 40));
        int farOff = 0;
        for (int y = 0; y < 48; ++y) {
            for (int x = 32; x < 64; ++x) {
                const Rgba want = frames[i].pixel(x, y);
                const Rgba got = read[i].pixel(x, y);
                // The distance is the sum of the three channel differences. For (128, 0, 32) read
                // back as (140, 20, 92) it is 12 + 20 + 60 = 92, which still passes; anything over
                // 96 counts as far off.
                farOff +=
                    std::abs(want.r - got.r) + std::abs(want.g - got.g) + std::abs(want.b - got.b) >
                            96
                        ? 1
                        : 0;
            }
        }
        EXPECT_EQ(0, farOff) << "gradient pixels far from their palette colour";
    }
    // The animation loops.
    EXPECT_THAT(readFile(path).value_or(""), ::testing::HasSubstr("NETSCAPE2.0"));
}

TEST(Gif, ShadesNearCommonColoursLeaveTheCommonOnesExact) {
    // 256 colours of four pixels each, and 40 one-pixel shades one step off some of them, as
    // anti-aliased edges make: the common colours stay exact, the shades take a neighbour.
    const auto common = [](int i) {
        // Red rises as green falls, so the 256 colours differ and two neighbours are 1 + 1 = 2
        // apart.
        return Rgba{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 128, 255};
    };
    // The 256 * 4 = 1024 common pixels fill rows 0 to 15 of 64 pixels; row 16 is for the shades.
    Image frame = Image::filled(64, 17, common(0));
    for (int i = 0; i < 256; ++i) {
        for (int copy = 0; copy < 4; ++copy) {
            // Places the copies row by row: i = 100, copy = 3 is pixel 403, at column 19 of row 6.
            frame.setPixel((i * 4 + copy) % 64, (i * 4 + copy) / 64, common(i));
        }
    }
    for (int i = 0; i < 40; ++i) {
        // The last shade starts from common(234), so the index stays within the 256 colours.
        Rgba shade = common(i * 6);
        shade.b = 129;
        frame.setPixel(i, 16, shade);
    }
    const HostFolder folder;
    const std::filesystem::path path = folder.path() / "shades.gif";
    // No colours are kept by request here, so the choice rests on how often each occurs: four
    // pixels or more against one.
    hostsim::writeGif(path, std::vector<Image>{frame}, 10);
    const std::vector<Image> read = hostsim::readGif(path);
    ASSERT_EQ(1U, read.size());
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 64; ++x) {
            ASSERT_EQ(frame.pixel(x, y), read[0].pixel(x, y)) << x << ", " << y;
        }
    }
    for (int x = 0; x < 40; ++x) {
        const Rgba want = frame.pixel(x, 16);
        const Rgba got = read[0].pixel(x, 16);
        // A shade is 1 away from its own common colour and 1 + 2 = 3 away from that colour's
        // neighbours, so either counts as near.
        EXPECT_LE(std::abs(want.r - got.r) + std::abs(want.g - got.g) + std::abs(want.b - got.b), 3)
            << x;
    }
}

TEST(Gif, FewColoursRoundTripExactly) {
    const HostFolder folder;
    const std::filesystem::path path = folder.path() / "few.gif";
    Image first = Image::filled(5, 4, backdrop);
    first.setPixel(1, 2, {255, 255, 255, 255});
    // No pixel has the same colour in both frames, so anything left over from the first would show
    // in the second.
    Image second = Image::filled(5, 4, {0, 200, 0, 255});
    second.setPixel(4, 3, {1, 2, 3, 255});
    hostsim::writeGif(path, std::vector<Image>{first, second}, 1);
    const std::vector<Image> read = hostsim::readGif(path);
    ASSERT_EQ(2U, read.size());
    EXPECT_EQ(first.rgba, read[0].rgba);
    EXPECT_EQ(second.rgba, read[1].rgba);
}

TEST(Gif, TheAnimationIsCroppedAroundTheOverlay) {
    const HostFolder folder;
    const std::filesystem::path path = folder.path() / "cropped.gif";
    Image frame = Image::filled(100, 80, backdrop);
    frame.setPixel(30, 20, {255, 0, 0, 255});
    frame.setPixel(69, 59, {0, 0, 255, 255});
    // The crop is left, top, width and height: columns 30 to 69 and rows 20 to 59. The two marked
    // pixels are its first and last, so a shift by one pixel loses one of them.
    hostsim::writeCroppedAnimation(path, std::vector<Image>{frame, frame}, {30, 20, 40, 40}, 10);
    const std::vector<Image> read = hostsim::readGif(path);
    ASSERT_EQ(2U, read.size());
    EXPECT_EQ(40, read[1].width);
    EXPECT_EQ(40, read[1].height);
    EXPECT_EQ((Rgba{255, 0, 0, 255}), read[1].pixel(0, 0));
    EXPECT_EQ((Rgba{0, 0, 255, 255}), read[1].pixel(39, 39));
    // Columns 80 to 119 would run past the frame's width of 100.
    EXPECT_THROW(
        hostsim::writeCroppedAnimation(path, std::vector<Image>{frame}, {80, 0, 40, 40}, 10),
        std::out_of_range);
}

TEST(Gif, BadFramesDelaysAndPlacesAreRefused) {
    const HostFolder folder;
    const std::filesystem::path path = folder.path() / "bad.gif";
    const Image small = Image::filled(4, 4, backdrop);
    const Image large = Image::filled(5, 4, backdrop);
    EXPECT_THROW(hostsim::writeGif(path, std::vector<Image>{}, 10), std::invalid_argument);
    EXPECT_THROW(hostsim::writeGif(path, std::vector<Image>{small, large}, 10),
                 std::invalid_argument);
    EXPECT_THROW(hostsim::writeGif(path, std::vector<Image>{Image{}}, 10), std::invalid_argument);
    EXPECT_THROW(hostsim::writeGif(path, std::vector<Image>{small}, 0), std::invalid_argument);
    // A GIF stores the delay in 16 bits, so 65535 is the largest that fits.
    EXPECT_THROW(hostsim::writeGif(path, std::vector<Image>{small}, 65536), std::invalid_argument);
    // The refusals must come before the file is opened, or an empty one would be left behind.
    EXPECT_FALSE(std::filesystem::exists(path));

    const std::filesystem::path nowhere = folder.path() / "missing" / "a.gif";
    try {
        hostsim::writeGif(nowhere, std::vector<Image>{small}, 10);
        ADD_FAILURE() << "no error";
    } catch (const hostsim::RenderError& error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr(nowhere.string()));
    }
    // The temporary stream closes at the end of this statement, so the text is on the disk before
    // the read.
    std::ofstream(path) << "not a GIF";
    EXPECT_THROW(hostsim::readGif(path), hostsim::RenderError);
    EXPECT_THROW(hostsim::readGif(nowhere), hostsim::RenderError);
}

} // namespace
