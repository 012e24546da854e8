// Images the simulated host makes of its frames, and the few operations on them that pictures for
// people need: cropping, scaling and tiling several crops into one contact sheet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <vector>

namespace hostsim {

// An opaque colour, 0..255 a channel.
struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A colour with straight (not premultiplied) alpha, 0..255 a channel.
struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

std::ostream& operator<<(std::ostream& out, const Rgba& colour);

// Pixels from column x and row y (top-left corner), width across and height down.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// RGBA, one byte a channel, rows top first and no padding between rows.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba; // width * height * 4 bytes

    // Throws std::invalid_argument for a negative size.
    static Image filled(int width, int height, Rgba colour);

    // Both throw std::out_of_range for a pixel outside the image.
    Rgba pixel(int x, int y) const;
    void setPixel(int x, int y, Rgba colour);
};

// The pixels of `rect`, which must be non-empty and lie inside the image (else
// std::out_of_range).
Image crop(const Image& image, PixelRect rect);

// The image resampled to width x height by averaging the source pixels each target pixel covers,
// so that small text stays legible when a frame is shrunk. Both sizes must be positive.
Image scaled(const Image& image, int width, int height);

// A grid of equal cells, filled row by row.
struct SheetLayout {
    int columns = 3;            // cells a row; 3
    int cellWidth = 480;        // pixels; 480
    int cellHeight = 270;       // pixels; 270
    int margin = 8;             // around the sheet and between cells, pixels; 8
    Rgb background{16, 16, 16}; // shows in the margins and around cells of another shape
};

// Where cell `index` lies on a sheet of that layout.
PixelRect cellRect(const SheetLayout& layout, std::size_t index);

// One image holding every cell in order, each scaled to fit its cell without distortion and
// centred in it on the opaque background. Throws std::invalid_argument for no cells, an empty
// cell or a layout without room.
Image contactSheet(std::span<const Image> cells, const SheetLayout& layout);

} // namespace hostsim
