// PNG files of images: what the simulated host writes for each named frame, and reads back to
// check.
#pragma once

#include "render/Image.h"

#include <filesystem>

namespace hostsim {

// Writes `image` as an 8-bit RGBA PNG, replacing any file there. Throws std::invalid_argument for
// an image whose bytes do not match its size and RenderError naming the path when the file cannot
// be written.
void writePng(const std::filesystem::path& path, const Image& image);

// Reads any PNG as RGBA. Throws RenderError naming the path when the file cannot be read or is not
// a PNG.
Image readPng(const std::filesystem::path& path);

} // namespace hostsim
