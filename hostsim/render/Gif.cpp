#include "render/Gif.h"

#include "render/RenderError.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

namespace hostsim {
namespace {

constexpr std::size_t paletteSize = 256;

std::uint32_t packed(Rgb colour) {
    return (std::uint32_t{colour.r} << 16) | (std::uint32_t{colour.g} << 8) | colour.b;
}

Rgb colourAt(const Image& image, std::size_t pixel) {
    return {image.rgba[pixel * 4], image.rgba[pixel * 4 + 1], image.rgba[pixel * 4 + 2]};
}

std::string gifError(int code) {
    const char* text = GifErrorString(code);
    return text != nullptr ? text : "error " + std::to_string(code);
}

Rgb unpacked(std::uint32_t colour) {
    return {static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
            static_cast<std::uint8_t>(colour)};
}

// The palette colour nearest to `colour`, by distance in RGB.
std::size_t nearestIndex(const std::vector<Rgb>& colours, Rgb colour) {
    long best = std::numeric_limits<long>::max();
    std::size_t bestIndex = 0;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const long dr = long{colours[i].r} - colour.r;
        const long dg = long{colours[i].g} - colour.g;
        const long db = long{colours[i].b} - colour.b;
        const long distance = dr * dr + dg * dg + db * db;
        if (distance < best) {
            best = distance;
            bestIndex = i;
        }
    }
    return bestIndex;
}

// The palette index of every colour met so far, the nearest one for colours not in it.
class PaletteIndex {
public:
    explicit PaletteIndex(const std::vector<Rgb>& palette) : colours(palette) {
        for (std::size_t i = 0; i < colours.size(); ++i) {
            indexOf.emplace(packed(colours[i]), static_cast<GifByteType>(i));
        }
    }

    GifByteType operator()(Rgb colour) {
        // Neighbouring pixels mostly share their colour, so the last one is looked up once.
        const std::uint32_t key = packed(colour);
        if (key == lastKey) {
            return lastIndex;
        }
        const auto [entry, added] = indexOf.emplace(key, 0);
        if (added) {
            entry->second = static_cast<GifByteType>(nearestIndex(colours, colour));
        }
        lastKey = key;
        lastIndex = entry->second;
        return lastIndex;
    }

private:
    static constexpr std::uint32_t noColour = 0xff000000; // no packed colour has a high byte

    const std::vector<Rgb>& colours;
    std::unordered_map<std::uint32_t, GifByteType> indexOf;
    std::uint32_t lastKey = noColour;
    GifByteType lastIndex = 0;
};

struct MapDeleter {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

// Closes the file on every path; a failed close after the last frame is reported by close().
class GifWriter {
public:
    explicit GifWriter(const std::filesystem::path& file) : path(file) {
        // Opened here rather than by giflib, which would make the file readable by its owner
        // only: a picture to share takes the mode the user's umask gives new files.
        const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (descriptor < 0) {
            fail(E_GIF_ERR_OPEN_FAILED);
        }
        int error = 0;
        gif = EGifOpenFileHandle(descriptor, &error);
        if (gif == nullptr) {
            ::close(descriptor);
            fail(error);
        }
    }
    ~GifWriter() {
        if (gif != nullptr) {
            int error = 0;
            EGifCloseFile(gif, &error);
        }
    }
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    void check(int result) {
        if (result != GIF_OK) {
            fail(gif->Error);
        }
    }
    void close() {
        int error = 0;
        GifFileType* const closing = gif;
        gif = nullptr;
        if (EGifCloseFile(closing, &error) != GIF_OK) {
            fail(error);
        }
    }
    [[noreturn]] void fail(int error) const {
        throw RenderError("cannot write the GIF " + path.string() + ": " + gifError(error));
    }

    GifFileType* gif = nullptr;

private:
    std::filesystem::path path;
};

// The colours a palette keeps whatever the frames hold, each once.
std::vector<Rgb> keptColours(std::span<const Rgb> keep) {
    std::vector<Rgb> palette;
    for (const Rgb colour : keep) {
        if (std::find(palette.begin(), palette.end(), colour) == palette.end()) {
            palette.push_back(colour);
        }
    }
    if (palette.size() > paletteSize) {
        throw std::invalid_argument("a GIF keeps at most 256 colours, not " +
                                    std::to_string(palette.size()));
    }
    return palette;
}

// Pixel counts and packed colours.
using ColourCounts = std::vector<std::pair<std::size_t, std::uint32_t>>;

// The frames' colours other than `kept`, most pixels first; equal counts by colour, so the
// palette never depends on hashing.
ColourCounts coloursByCount(std::span<const Image> frames, const std::vector<Rgb>& kept) {
    std::unordered_map<std::uint32_t, std::size_t> counts;
    for (const Image& frame : frames) {
        const auto pixels =
            static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
        // A run of one colour is counted at once: neighbouring pixels mostly share theirs.
        for (std::size_t pixel = 0; pixel < pixels;) {
            const std::uint32_t colour = packed(colourAt(frame, pixel));
            std::size_t end = pixel + 1;
            while (end < pixels && packed(colourAt(frame, end)) == colour) {
                ++end;
            }
            counts[colour] += end - pixel;
            pixel = end;
        }
    }
    for (const Rgb colour : kept) {
        counts.erase(packed(colour));
    }
    ColourCounts byCount;
    byCount.reserve(counts.size());
    for (const auto& [colour, count] : counts) {
        byCount.emplace_back(count, colour);
    }
    std::sort(byCount.begin(), byCount.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    return byCount;
}

// `palette` and the `room` commonest colours, when every colour left out has one of them within
// 26 of each channel; nothing otherwise.
std::optional<std::vector<Rgb>>
commonestWithinBound(std::vector<Rgb> palette, const ColourCounts& byCount, std::size_t room) {
    constexpr int largestError = 26;
    for (std::size_t i = 0; i < room; ++i) {
        palette.push_back(unpacked(byCount[i].second));
    }
    for (std::size_t i = room; i < byCount.size(); ++i) {
        const Rgb colour = unpacked(byCount[i].second);
        const Rgb near = palette[nearestIndex(palette, colour)];
        if (std::abs(near.r - colour.r) > largestError ||
            std::abs(near.g - colour.g) > largestError ||
            std::abs(near.b - colour.b) > largestError) {
            return std::nullopt;
        }
    }
    return palette;
}

// `palette`, as many of the commonest colours as leave room for a 6 x 6 x 6 cube of evenly
// spaced ones, and the cube.
std::vector<Rgb> withColourCube(std::vector<Rgb> palette, const ColourCounts& byCount,
                                std::size_t room) {
    constexpr std::size_t cubeSize = 6 * 6 * 6;
    const std::size_t fewer = room > cubeSize ? room - cubeSize : 0;
    for (std::size_t i = 0; i < fewer; ++i) {
        palette.push_back(unpacked(byCount[i].second));
    }
    for (std::size_t i = 0; i < cubeSize && palette.size() < paletteSize; ++i) {
        const Rgb step{static_cast<std::uint8_t>(i / 36 * 51),
                       static_cast<std::uint8_t>(i / 6 % 6 * 51),
                       static_cast<std::uint8_t>(i % 6 * 51)};
        if (std::find(palette.begin(), palette.end(), step) == palette.end()) {
            palette.push_back(step);
        }
    }
    return palette;
}

} // namespace

std::vector<Rgb> gifPalette(std::span<const Image> frames, std::span<const Rgb> keep) {
    std::vector<Rgb> palette = keptColours(keep);
    const ColourCounts byCount = coloursByCount(frames, palette);
    // Room for every colour: all of them, exactly.
    const std::size_t room = paletteSize - palette.size();
    if (byCount.size() <= room) {
        for (const auto& entry : byCount) {
            palette.push_back(unpacked(entry.second));
        }
        return palette;
    }
    // Too many: the commonest ones, as long as every colour left out has one within 26 of each
    // channel, as with the shading at the edges of lines and text. Else, as for gradients, fewer
    // of the commonest and a 6 x 6 x 6 cube of evenly spaced colours, which keeps that bound.
    if (std::optional<std::vector<Rgb>> commonest = commonestWithinBound(palette, byCount, room)) {
        return std::move(*commonest);
    }
    return withColourCube(std::move(palette), byCount, room);
}

void writeGif(const std::filesystem::path& path, std::span<const Image> frames,
              int delayCentiseconds, std::span<const Rgb> keep) {
    if (frames.empty()) {
        throw std::invalid_argument("a GIF needs at least one frame");
    }
    const int width = frames.front().width;
    const int height = frames.front().height;
    for (const Image& frame : frames) {
        if (frame.width <= 0 || frame.height <= 0 || frame.width != width ||
            frame.height != height ||
            frame.rgba.size() !=
                static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
            throw std::invalid_argument("a GIF's frames must all be of one size, not empty");
        }
    }
    if (delayCentiseconds < 1 || delayCentiseconds > 65535) {
        throw std::invalid_argument("a GIF frame's delay is 1 to 65535 hundredths of a second");
    }
    const std::vector<Rgb> palette = gifPalette(frames, keep);
    std::array<GifColorType, paletteSize> entries{};
    for (std::size_t i = 0; i < palette.size(); ++i) {
        entries[i] = {palette[i].r, palette[i].g, palette[i].b};
    }
    const std::unique_ptr<ColorMapObject, MapDeleter> map(
        GifMakeMapObject(static_cast<int>(paletteSize), entries.data()));
    if (!map) {
        throw RenderError("cannot make a GIF palette");
    }

    GifWriter writer(path);
    writer.check(EGifPutScreenDesc(writer.gif, width, height, 8, 0, map.get()));
    // The application extension that makes browsers loop the animation forever.
    writer.check(EGifPutExtensionLeader(writer.gif, APPLICATION_EXT_FUNC_CODE));
    writer.check(EGifPutExtensionBlock(writer.gif, 11, "NETSCAPE2.0"));
    const std::array<GifByteType, 3> loopForever{1, 0, 0};
    writer.check(EGifPutExtensionBlock(writer.gif, 3, loopForever.data()));
    writer.check(EGifPutExtensionTrailer(writer.gif));

    PaletteIndex index(palette);
    std::vector<GifPixelType> row(static_cast<std::size_t>(width));
    for (const Image& frame : frames) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.DelayTime = delayCentiseconds;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        std::array<GifByteType, 4> controlBytes{};
        EGifGCBToExtension(&control, controlBytes.data());
        writer.check(EGifPutExtension(writer.gif, GRAPHICS_EXT_FUNC_CODE, 4, controlBytes.data()));
        writer.check(EGifPutImageDesc(writer.gif, 0, 0, width, height, false, nullptr));
        for (int y = 0; y < height; ++y) {
            const std::size_t rowStart = static_cast<std::size_t>(y) * row.size();
            for (std::size_t x = 0; x < row.size(); ++x) {
                row[x] = index(colourAt(frame, rowStart + x));
            }
            writer.check(EGifPutLine(writer.gif, row.data(), width));
        }
    }
    writer.close();
}

std::vector<Image> readGif(const std::filesystem::path& path) {
    int error = 0;
    GifFileType* const gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr) {
        throw RenderError("cannot read the GIF " + path.string() + ": " + gifError(error));
    }
    const std::unique_ptr<GifFileType, void (*)(GifFileType*)> closer(gif, [](GifFileType* file) {
        int ignored = 0;
        DGifCloseFile(file, &ignored);
    });
    if (DGifSlurp(gif) != GIF_OK) {
        throw RenderError("cannot read the GIF " + path.string() + ": " + gifError(gif->Error));
    }
    std::vector<Image> frames;
    Image canvas = Image::filled(gif->SWidth, gif->SHeight, {0, 0, 0, 255});
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& saved = gif->SavedImages[i];
        const GifImageDesc& desc = saved.ImageDesc;
        const ColorMapObject* const map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
        GraphicsControlBlock control{};
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &control);
        if (map == nullptr || desc.Left < 0 || desc.Top < 0 ||
            desc.Left + desc.Width > canvas.width || desc.Top + desc.Height > canvas.height) {
            throw RenderError("the GIF " + path.string() + " has a frame it cannot show");
        }
        const Image before = canvas;
        for (int y = 0; y < desc.Height; ++y) {
            for (int x = 0; x < desc.Width; ++x) {
                const int colour = saved.RasterBits[static_cast<std::size_t>(y * desc.Width + x)];
                if (colour == control.TransparentColor || colour >= map->ColorCount) {
                    continue;
                }
                const GifColorType entry = map->Colors[colour];
                canvas.setPixel(desc.Left + x, desc.Top + y,
                                {entry.Red, entry.Green, entry.Blue, 255});
            }
        }
        frames.push_back(canvas);
        if (control.DisposalMode == DISPOSE_PREVIOUS) {
            canvas = before;
        }
    }
    return frames;
}

void writeCroppedAnimation(const std::filesystem::path& path, std::span<const Image> frames,
                           PixelRect around, int delayCentiseconds, std::span<const Rgb> keep) {
    std::vector<Image> cropped;
    cropped.reserve(frames.size());
    for (const Image& frame : frames) {
        cropped.push_back(crop(frame, around));
    }
    writeGif(path, cropped, delayCentiseconds, keep);
}

} // namespace hostsim
