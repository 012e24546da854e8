// Animated GIF files of frames, through giflib: the demo's animation of the overlay.
//
// A GIF holds at most 256 colours, so every frame shares one palette: first the colours the
// caller must keep exactly (the overlay's tints, say), then every other colour of the frames when
// they fit; else the commonest ones when every colour left out is near one of them (within 26 of
// each channel), and otherwise fewer of them and an even spread of colours that keeps that bound.
// A pixel whose colour is in the palette keeps it exactly; any other takes the nearest one.
#pragma once

#include "render/Image.h"

#include <filesystem>
#include <span>
#include <vector>

namespace hostsim {

// The shared palette of `frames`, at most 256 colours, `keep` first (each once).
std::vector<Rgb> gifPalette(std::span<const Image> frames, std::span<const Rgb> keep);

// Writes `frames` as a GIF that loops forever, each frame shown for `delayCentiseconds`
// hundredths of a second. Throws std::invalid_argument for no frames, frames of different or
// empty sizes, a delay outside 1..65535 or more than 256 colours to keep, and RenderError naming
// the path when the file cannot be written.
void writeGif(const std::filesystem::path& path, std::span<const Image> frames,
              int delayCentiseconds, std::span<const Rgb> keep = {});

// The frames of a GIF as opaque RGBA images, each drawn over the ones before it (a frame marked
// to be undone afterwards is), as writeGif's files are meant to be seen. Throws RenderError naming
// the path when it cannot be read or is no GIF.
std::vector<Image> readGif(const std::filesystem::path& path);

// The demo's animation: each frame cropped around the overlay, then written as a GIF.
void writeCroppedAnimation(const std::filesystem::path& path, std::span<const Image> frames,
                           PixelRect around, int delayCentiseconds, std::span<const Rgb> keep = {});

} // namespace hostsim
