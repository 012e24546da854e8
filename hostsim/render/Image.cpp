/*
 * Works on tightly packed RGBA buffers in which a single offset calculation locates a pixel. New
 * images come from Image::filled, which sizes the buffer; cropping and pasting then copy whole
 * rows, while scaling averages channel by channel. The contact sheet ties these together: it takes
 * its size from the rectangle of its last grid slot, then fits, scales and pastes each cell. The
 * offset, fitting and pasting helpers check nothing themselves and rely on their callers having
 * validated sizes and coordinates.
 */
#include "render/Image.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>

namespace hostsim {
namespace {

constexpr std::size_t channels = 4;

// The casts come before the multiplication so that it runs in std::size_t, not int. Coordinates
// must already be inside the image. With a width of 10, pixel (3, 2) starts at byte (2 * 10 + 3) *
// 4 = 92.
std::size_t byteOffset(const Image& image, int x, int y) {
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
            static_cast<std::size_t>(x)) *
           channels;
}

// Checks x and y separately because the flat offset cannot: x equal to the width would silently
// address the first pixel of the next row.
void checkInside(const Image& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) {
        throw std::out_of_range("pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                ") is outside a " + std::to_string(image.width) + "x" +
                                std::to_string(image.height) + " image");
    }
}

// Copies all of `source` onto `target` with its top-left corner at (x, y); it must fit.
void paste(Image& target, const Image& source, int x, int y) {
    const auto rowBytes = static_cast<std::ptrdiff_t>(source.width) * 4;
    // Goes row by row because the target's rows may be longer than the source's, so neighbouring
    // source rows need not be adjacent there.
    for (int row = 0; row < source.height; ++row) {
        const auto from =
            source.rgba.begin() + static_cast<std::ptrdiff_t>(byteOffset(source, 0, row));
        const auto to =
            target.rgba.begin() + static_cast<std::ptrdiff_t>(byteOffset(target, x, y + row));
        std::copy(from, from + rowBytes, to);
    }
}

// The largest size of the image's shape that fits in width x height, at least one pixel each way.
std::array<int, 2> fitInside(const Image& image, int width, int height) {
    // Tries the full width first, in 64 bits because the product of two ints may not fit an int. A
    // 1920x1080 image in 480x270 gives 1080 * 480 / 1920 = 270, which fits.
    const std::int64_t byWidth = std::int64_t{image.height} * width / image.width;
    if (byWidth <= height) {
        return {width, std::max(1, static_cast<int>(byWidth))};
    }
    // At full width the image would be too tall, so the height decides. A 100x200 image in 480x270
    // would need 960 rows, so it becomes 100 * 270 / 200 = 135 wide and 270 high.
    const std::int64_t byHeight = std::int64_t{image.width} * height / image.height;
    return {std::max(1, static_cast<int>(byHeight)), height};
}

} // namespace

std::ostream& operator<<(std::ostream& out, const Rgba& colour) {
    // Without the conversion to int, the stream would print each byte as a character.
    return out << "rgba(" << int{colour.r} << ", " << int{colour.g} << ", " << int{colour.b} << ", "
               << int{colour.a} << ")";
}

Image Image::filled(int width, int height, Rgba colour) {
    if (width < 0 || height < 0) {
        throw std::invalid_argument("an image cannot be " + std::to_string(width) + "x" +
                                    std::to_string(height));
    }
    Image image{width, height, {}};
    const std::size_t total =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * channels;
    image.rgba.resize(total);
    // An image with a zero side is allowed and has no bytes, so there is no room for the first
    // pixel written below.
    if (total == 0) {
        return image;
    }
    // One pixel, then ever larger copies of what is filled: a frame takes a few dozen copies
    // instead of one insertion a pixel.
    const std::uint8_t pixel[channels] = {colour.r, colour.g, colour.b, colour.a};
    std::copy(std::begin(pixel), std::end(pixel), image.rgba.begin());
    // `done` counts the bytes already filled, and the minimum trims the last copy. For three
    // pixels (12 bytes), 4 bytes are copied to offset 4, then min(8, 4) = 4 bytes to offset 8.
    for (std::size_t done = channels; done < total; done *= 2) {
        std::copy_n(image.rgba.begin(), std::min(done, total - done),
                    image.rgba.begin() + static_cast<std::ptrdiff_t>(done));
    }
    return image;
}

Rgba Image::pixel(int x, int y) const {
    checkInside(*this, x, y);
    const std::size_t at = byteOffset(*this, x, y);
    return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

void Image::setPixel(int x, int y, Rgba colour) {
    checkInside(*this, x, y);
    const std::size_t at = byteOffset(*this, x, y);
    rgba[at] = colour.r;
    rgba[at + 1] = colour.g;
    rgba[at + 2] = colour.b;
    rgba[at + 3] = colour.a;
}

Image crop(const Image& image, PixelRect rect) {
    // Comparing x with image.width - rect.width avoids the sum x + width, which could overflow an
    // int. The size tests come first, so the subtraction is made only with positive sizes.
    if (rect.width <= 0 || rect.height <= 0 || rect.x < 0 || rect.y < 0 ||
        rect.x > image.width - rect.width || rect.y > image.height - rect.height) {
        throw std::out_of_range(
            "crop " + std::to_string(rect.width) + "x" + std::to_string(rect.height) + " at (" +
            std::to_string(rect.x) + ", " + std::to_string(rect.y) + ") does not lie inside a " +
            std::to_string(image.width) + "x" + std::to_string(image.height) + " image");
    }
    Image part = Image::filled(rect.width, rect.height, {});
    const auto rowBytes = static_cast<std::ptrdiff_t>(rect.width) * 4;
    for (int row = 0; row < rect.height; ++row) {
        const auto from = image.rgba.begin() +
                          static_cast<std::ptrdiff_t>(byteOffset(image, rect.x, rect.y + row));
        std::copy(from, from + rowBytes,
                  part.rgba.begin() + static_cast<std::ptrdiff_t>(byteOffset(part, 0, row)));
    }
    return part;
}

Image scaled(const Image& image, int width, int height) {
    if (width <= 0 || height <= 0 || image.width <= 0 || image.height <= 0) {
        throw std::invalid_argument("cannot scale a " + std::to_string(image.width) + "x" +
                                    std::to_string(image.height) + " image to " +
                                    std::to_string(width) + "x" + std::to_string(height));
    }
    // Target pixel i covers source pixels [i * source / target, (i + 1) * source / target), and
    // at least one of them when enlarging.
    const auto span = [](int i, int source, int target) {
        // Shrinking 10 pixels to 4 gives the spans 0-2, 2-5, 5-7 and 7-10 (end excluded), without
        // gap or overlap. Enlarging 2 to 4 gives 0-1, 0-1, 1-2 and 1-2, so each source pixel is
        // repeated. As i stays below the target size, `first` stays inside the source.
        const auto first = static_cast<int>(std::int64_t{i} * source / target);
        const auto last = static_cast<int>(std::int64_t{i + 1} * source / target);
        return std::array<int, 2>{first, std::max(first + 1, last)};
    };
    Image result = Image::filled(width, height, {});
    for (int y = 0; y < height; ++y) {
        const auto [top, bottom] = span(y, image.height, height);
        for (int x = 0; x < width; ++x) {
            const auto [left, right] = span(x, image.width, width);
            std::array<std::uint32_t, channels> sums{};
            for (int sy = top; sy < bottom; ++sy) {
                for (int sx = left; sx < right; ++sx) {
                    const std::size_t at = byteOffset(image, sx, sy);
                    for (std::size_t c = 0; c < channels; ++c) {
                        sums[c] += image.rgba[at + c];
                    }
                }
            }
            const auto count = static_cast<std::uint32_t>((bottom - top) * (right - left));
            const std::size_t at = byteOffset(result, x, y);
            for (std::size_t c = 0; c < channels; ++c) {
                // Adding half the count rounds to nearest: a sum of 5 over 2 pixels gives (5 + 1)
                // / 2 = 3. The count is at least 1 because no span is empty, and the result never
                // exceeds 255, so the cast loses nothing.
                result.rgba[at + c] = static_cast<std::uint8_t>((sums[c] + count / 2) / count);
            }
        }
    }
    return result;
}

// The layout needs at least one column, since the index is divided by it. With the default layout,
// index 4 is column 1 of row 1, at x = 8 + 488 = 496 and y = 8 + 278 = 286.
PixelRect cellRect(const SheetLayout& layout, std::size_t index) {
    const auto columns = static_cast<std::size_t>(layout.columns);
    const auto column = static_cast<int>(index % columns);
    const auto row = static_cast<int>(index / columns);
    return {layout.margin + column * (layout.cellWidth + layout.margin),
            layout.margin + row * (layout.cellHeight + layout.margin), layout.cellWidth,
            layout.cellHeight};
}

Image contactSheet(std::span<const Image> cells, const SheetLayout& layout) {
    if (cells.empty()) {
        throw std::invalid_argument("a contact sheet needs at least one cell");
    }
    if (layout.columns <= 0 || layout.cellWidth <= 0 || layout.cellHeight <= 0 ||
        layout.margin < 0) {
        throw std::invalid_argument("a contact sheet needs at least one column, cells of a "
                                    "positive size and a margin of zero or more");
    }
    // Fewer cells than columns narrow the sheet instead of leaving empty columns. The row count
    // rounds up: 7 cells in 3 columns take (7 + 2) / 3 = 3 rows.
    const auto columns = std::min(cells.size(), static_cast<std::size_t>(layout.columns));
    const auto rows = (cells.size() + columns - 1) / columns;
    // The last slot of the grid sets the sheet's size even if no cell fills it. The index also
    // suits cellRect when the columns were narrowed, because there is then just one row.
    const PixelRect last = cellRect(layout, (rows - 1) * columns + columns - 1);
    const Rgb background = layout.background;
    Image sheet =
        Image::filled(last.x + last.width + layout.margin, last.y + last.height + layout.margin,
                      {background.r, background.g, background.b, 255});
    for (std::size_t index = 0; index < cells.size(); ++index) {
        const Image& cell = cells[index];
        // Must precede fitInside, which divides by the cell's width and height.
        if (cell.width <= 0 || cell.height <= 0) {
            throw std::invalid_argument("contact sheet cell " + std::to_string(index) +
                                        " is an empty image");
        }
        const auto [width, height] = fitInside(cell, layout.cellWidth, layout.cellHeight);
        const PixelRect place = cellRect(layout, index);
        // Half the spare room goes before the picture: one 135 wide in a 480 wide cell starts 172
        // pixels in. The fitted size never exceeds the cell, so the paste stays on the sheet.
        paste(sheet, scaled(cell, width, height), place.x + (place.width - width) / 2,
              place.y + (place.height - height) / 2);
    }
    return sheet;
}

} // namespace hostsim
