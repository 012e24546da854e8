/*
 * Converts between RGBA images and PNG files, with stb encoding and decoding in memory and the
 * standard library handling the files. Writing checks the buffer against the image's size, gathers
 * the encoded bytes through a callback and then stores them. Reading loads the whole file, checks
 * its signature and decodes it to four channels. File and codec failures surface as RenderError
 * with the path in the message.
 */
#include "render/Png.h"

#include "render/RenderError.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace hostsim {
namespace {

// The reason the last failed file operation left in errno, if it left one.
std::string systemReason() {
    // Meaningful only if errno was cleared before the operation, as writePng does; a stream may
    // also fail without setting it, and then no reason is added.
    return errno == 0 ? std::string() : ": " + std::generic_category().message(errno);
}

// Callback for stb's writer; `context` is the vector writePng passes. Appending keeps the output
// in order however many pieces it arrives in.
void appendBytes(void* context, void* data, int size) {
    auto& bytes = *static_cast<std::vector<unsigned char>*>(context);
    const auto* first = static_cast<const unsigned char*>(data);
    bytes.insert(bytes.end(), first, first + size);
}

} // namespace

void writePng(const std::filesystem::path& path, const Image& image) {
    // The encoder receives only a pointer and dimensions, so a buffer that is too short must be
    // caught here. A 2x2 image needs exactly 16 bytes.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() !=
            static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
        throw std::invalid_argument("cannot write " + path.string() + ": a " +
                                    std::to_string(image.width) + "x" +
                                    std::to_string(image.height) + " image with " +
                                    std::to_string(image.rgba.size()) + " bytes");
    }
    // Encoding to memory first keeps file access in the standard library, so that any path the
    // platform can name works and a failed write is noticed.
    std::vector<unsigned char> encoded;
    if (stbi_write_png_to_func(appendBytes, &encoded, image.width, image.height, 4,
                               image.rgba.data(), image.width * 4) == 0) {
        throw RenderError("cannot encode " + path.string() + " as PNG");
    }
    // Keeps an error left by some earlier call out of the message below.
    errno = 0;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(encoded.data()),
               static_cast<std::streamsize>(encoded.size()));
    // Closing flushes buffered bytes, so a late write failure shows in the check that follows. A
    // failed open or write also leaves the stream failed, so one check covers all three steps.
    file.close();
    if (!file) {
        throw RenderError("cannot write PNG file " + path.string() + systemReason());
    }
}

Image readPng(const std::filesystem::path& path) {
    std::error_code error;
    // The error_code overload reports failure without throwing, so it can be turned into a
    // RenderError here.
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        throw RenderError("cannot read PNG file " + path.string() + ": " + error.message());
    }
    std::vector<unsigned char> bytes(size);
    std::ifstream file(path, std::ios::binary);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    // A read that yields fewer bytes than the size asked for fails the stream. An empty file
    // passes here and is rejected by the signature check.
    if (!file) {
        throw RenderError("cannot read PNG file " + path.string());
    }
    // stb reads other formats too; only a PNG is wanted here.
    static constexpr std::array<unsigned char, 8> signature{0x89, 'P',  'N',  'G',
                                                            '\r', '\n', 0x1A, '\n'};
    // The length is tested first so that the comparison never runs past a short file.
    if (bytes.size() < signature.size() ||
        !std::equal(signature.begin(), signature.end(), bytes.begin())) {
        throw RenderError("cannot read PNG file " + path.string() + ": not a PNG");
    }
    int width = 0;
    int height = 0;
    int channelsInFile = 0;
    // The 4 requests RGBA whatever the file holds, which the width * height * 4 copy below depends
    // on. The smart pointer releases stb's buffer even if that copy throws.
    const std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height,
                              &channelsInFile, 4),
        stbi_image_free);
    if (!pixels) {
        throw RenderError("cannot read PNG file " + path.string() + ": " + stbi_failure_reason());
    }
    Image image{width, height, {}};
    image.rgba.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(width) *
                                                       static_cast<std::size_t>(height) * 4);
    return image;
}

} // namespace hostsim
