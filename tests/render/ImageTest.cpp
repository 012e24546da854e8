#include "render/Image.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace hostsim {
namespace {

constexpr Rgba red{255, 0, 0, 255};
constexpr Rgba blue{0, 0, 255, 255};
constexpr Rgba black{0, 0, 0, 255};

// Every pixel's colour is its own coordinates, so a misplaced pixel shows where it came from.
Image coordinateImage(int width, int height) {
    Image image = Image::filled(width, height, {});
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y,
                           {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7, 255});
        }
    }
    return image;
}

TEST(Image, FilledHoldsTheColourInEveryPixelInRowOrder) {
    Image image = Image::filled(3, 2, red);
    ASSERT_EQ(image.rgba.size(), 3U * 2U * 4U);
    image.setPixel(2, 0, blue);
    EXPECT_EQ(image.pixel(0, 1), red);
    EXPECT_EQ(image.pixel(2, 0), blue);
    // Row 0 ends at byte 12, so (2, 0) is the third pixel.
    EXPECT_EQ(std::vector<std::uint8_t>(image.rgba.begin() + 8, image.rgba.begin() + 12),
              (std::vector<std::uint8_t>{0, 0, 255, 255}));
}

TEST(Image, PixelsOutsideAreRejected) {
    Image image = Image::filled(3, 2, red);
    const std::pair<int, int> outside[] = {{-1, 0}, {0, -1}, {3, 0}, {0, 2}};
    for (const auto& [x, y] : outside) {
        EXPECT_THROW(static_cast<void>(image.pixel(x, y)), std::out_of_range) << x << ", " << y;
        EXPECT_THROW(image.setPixel(x, y, blue), std::out_of_range) << x << ", " << y;
    }
    EXPECT_THROW(Image::filled(-1, 2, red), std::invalid_argument);
}

TEST(Crop, CopiesExactlyTheRectangle) {
    const Image image = coordinateImage(6, 5);
    const PixelRect rects[] = {{0, 0, 6, 5}, {2, 1, 3, 2}, {5, 4, 1, 1}, {0, 3, 6, 2}};
    for (const PixelRect& rect : rects) {
        const Image part = crop(image, rect);
        ASSERT_EQ(part.width, rect.width);
        ASSERT_EQ(part.height, rect.height);
        for (int y = 0; y < rect.height; ++y) {
            for (int x = 0; x < rect.width; ++x) {
                EXPECT_EQ(part.pixel(x, y), image.pixel(rect.x + x, rect.y + y));
            }
        }
    }
}

TEST(Crop, RejectsRectanglesNotInside) {
    const Image image = coordinateImage(6, 5);
    const PixelRect rects[] = {{0, 0, 0, 1}, {0, 0, 1, 0}, {-1, 0, 2, 2}, {0, -1, 2, 2},
                               {5, 0, 2, 1}, {0, 4, 1, 2}, {0, 0, 7, 5}};
    for (const PixelRect& rect : rects) {
        EXPECT_THROW(crop(image, rect), std::out_of_range)
            << rect.x << ", " << rect.y << ", " << rect.width << "x" << rect.height;
    }
}

TEST(Scaled, ShrinkingAveragesTheCoveredPixels) {
    Image image = Image::filled(4, 2, black);
    image.setPixel(0, 0, {255, 255, 255, 255});
    image.setPixel(1, 1, {255, 255, 255, 255});
    image.setPixel(2, 0, {100, 0, 0, 255});
    const Image half = scaled(image, 2, 1);
    EXPECT_EQ(half.pixel(0, 0), (Rgba{128, 128, 128, 255})); // two white of four, rounded
    EXPECT_EQ(half.pixel(1, 0), (Rgba{25, 0, 0, 255}));
}

TEST(Scaled, EnlargingRepeatsEachPixel) {
    const Image image = coordinateImage(2, 3);
    const Image big = scaled(image, 6, 6);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(big.pixel(x, y), image.pixel(x / 3, y / 2)) << x << ", " << y;
        }
    }
}

TEST(Scaled, RejectsEmptySizes) {
    const Image image = coordinateImage(2, 2);
    EXPECT_THROW(scaled(image, 0, 2), std::invalid_argument);
    EXPECT_THROW(scaled(image, 2, -1), std::invalid_argument);
    EXPECT_THROW(scaled(Image{}, 2, 2), std::invalid_argument);
}

TEST(ContactSheet, CellsFillRowsLeftToRightInsideTheMargins) {
    const SheetLayout layout{3, 10, 6, 2, {}};
    const struct {
        std::size_t index;
        PixelRect rect;
    } cases[] = {
        {0, {2, 2, 10, 6}},  {1, {14, 2, 10, 6}},  {2, {26, 2, 10, 6}},
        {3, {2, 10, 10, 6}}, {7, {14, 18, 10, 6}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cellRect(layout, c.index), c.rect) << "cell " << c.index;
    }
}

TEST(ContactSheet, SizeFollowsTheCellsUsed) {
    const SheetLayout layout{3, 10, 6, 2, {}};
    const struct {
        std::size_t cells;
        int width;
        int height;
    } cases[] = {{1, 14, 10}, {3, 38, 10}, {4, 38, 18}, {7, 38, 26}};
    for (const auto& c : cases) {
        const std::vector<Image> cells(c.cells, Image::filled(10, 6, red));
        const Image sheet = contactSheet(cells, layout);
        EXPECT_EQ(sheet.width, c.width) << c.cells << " cells";
        EXPECT_EQ(sheet.height, c.height) << c.cells << " cells";
    }
}

TEST(ContactSheet, EachCellIsFittedAndCentredOnTheBackground) {
    const SheetLayout layout{2, 8, 4, 1, {10, 20, 30}};
    const Rgba background{10, 20, 30, 255};
    // A wide cell shrinks to 8x2 centred vertically; a tall one to 2x4 centred horizontally.
    const std::vector<Image> cells{Image::filled(16, 4, red), Image::filled(3, 6, blue)};
    const Image sheet = contactSheet(cells, layout);
    ASSERT_EQ(sheet.width, 1 + 2 * 9);
    ASSERT_EQ(sheet.height, 1 + 5);
    for (int y = 0; y < sheet.height; ++y) {
        for (int x = 0; x < sheet.width; ++x) {
            const bool inFirst = x >= 1 && x < 9 && y >= 2 && y < 4;
            const bool inSecond = x >= 13 && x < 15 && y >= 1 && y < 5;
            const Rgba expected = inFirst ? red : inSecond ? blue : background;
            EXPECT_EQ(sheet.pixel(x, y), expected) << x << ", " << y;
        }
    }
}

TEST(ContactSheet, RejectsNothingToShowAndLayoutsWithoutRoom) {
    const std::vector<Image> one{Image::filled(2, 2, red)};
    EXPECT_THROW(contactSheet({}, SheetLayout{}), std::invalid_argument);
    EXPECT_THROW(contactSheet(std::vector<Image>{Image{}}, SheetLayout{}), std::invalid_argument);
    const SheetLayout layouts[] = {
        {0, 8, 8, 1, {}}, {1, 0, 8, 1, {}}, {1, 8, 0, 1, {}}, {1, 8, 8, -1, {}}};
    for (const SheetLayout& layout : layouts) {
        EXPECT_THROW(contactSheet(one, layout), std::invalid_argument);
    }
}

} // namespace
} // namespace hostsim
