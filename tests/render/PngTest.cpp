#include "render/Png.h"
#include "render/RenderError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace hostsim {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A folder of its own for each test, removed afterwards.
class PngFiles : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = fs::temp_directory_path() /
                 ("varnix-render-" + std::string(test->name()) + "-" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
};

std::vector<std::uint8_t> fileBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::uint32_t bigEndian(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
           std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
}

Image gradient(int width, int height) {
    Image image = Image::filled(width, height, {});
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y,
                           {static_cast<std::uint8_t>(x * 40), static_cast<std::uint8_t>(y * 60),
                            200, static_cast<std::uint8_t>(255 - x)});
        }
    }
    return image;
}

TEST_F(PngFiles, WritesAnRgbaPngOfTheImageSize) {
    const fs::path path = folder / "frame.png";
    writePng(path, gradient(5, 3));
    const auto bytes = fileBytes(path);
    ASSERT_GE(bytes.size(), 26U);
    const std::vector<std::uint8_t> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 8), signature);
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "IHDR");
    EXPECT_EQ(bigEndian(bytes, 16), 5U);
    EXPECT_EQ(bigEndian(bytes, 20), 3U);
    EXPECT_EQ(bytes[24], 8); // bits a channel
    EXPECT_EQ(bytes[25], 6); // colour type: RGB with alpha
}

TEST_F(PngFiles, ReadsBackEveryPixelTopRowFirst) {
    const fs::path path = folder / "frame.png";
    const Image image = gradient(5, 3);
    writePng(path, image);
    const Image back = readPng(path);
    EXPECT_EQ(back.width, 5);
    EXPECT_EQ(back.height, 3);
    EXPECT_EQ(back.pixel(4, 0), (Rgba{160, 0, 200, 251}));
    EXPECT_EQ(back.rgba, image.rgba);
}

TEST_F(PngFiles, WritingReplacesAnOlderFile) {
    const fs::path path = folder / "frame.png";
    writePng(path, gradient(7, 7));
    writePng(path, gradient(2, 1));
    EXPECT_EQ(readPng(path).rgba, gradient(2, 1).rgba);
}

TEST_F(PngFiles, FailuresNameThePath) {
    const fs::path missingFolder = folder / "no-such-folder" / "frame.png";
    try {
        writePng(missingFolder, gradient(2, 2));
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const RenderError& error) {
        EXPECT_THAT(error.what(), HasSubstr(missingFolder.string()));
    }

    const fs::path notPng = folder / "notes.png";
    std::ofstream(notPng) << "not an image";
    for (const fs::path& path : {folder / "missing.png", notPng, folder}) {
        try {
            static_cast<void>(readPng(path));
            ADD_FAILURE() << "read " << path;
        } catch (const RenderError& error) {
            EXPECT_THAT(error.what(), HasSubstr(path.string()));
        }
    }
}

TEST_F(PngFiles, RejectsImagesWhoseBytesDoNotMatchTheirSize) {
    Image shortOfBytes = gradient(3, 3);
    shortOfBytes.rgba.pop_back();
    for (const Image& image : {shortOfBytes, Image{}}) {
        EXPECT_THROW(writePng(folder / "bad.png", image), std::invalid_argument);
    }
    EXPECT_FALSE(fs::exists(folder / "bad.png"));
}

} // namespace
} // namespace hostsim
