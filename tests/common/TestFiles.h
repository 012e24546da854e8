// Fresh folders for one test, removed with everything in them when the test ends, and reading
// files back.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

class ScratchFolder {
public:
    // A name nobody holds yet: create_directory makes the folder only if it doesn't exist.
    // namePart: characters the name must also hold, such as ones a code page can't express.
    explicit ScratchFolder(const std::filesystem::path& namePart = {}) {
        const std::filesystem::path parent = std::filesystem::temp_directory_path();
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::filesystem::path name = "varnix-" + std::to_string(random());
            name += namePart;
            if (std::filesystem::create_directory(parent / name)) {
                folder = parent / name;
                return;
            }
        }
        throw std::runtime_error("cannot create a folder in " + parent.string());
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return folder; }

private:
    std::filesystem::path folder;
};

// Where the plugin's configuration file goes under a host folder, written once for every test.
inline const std::filesystem::path configurationPath = std::filesystem::path("cfg") / "varnix.cfg";

// A scratch host folder with the folder that the plugin's configuration file goes into.
class HostFolder : public ScratchFolder {
public:
    explicit HostFolder(const std::filesystem::path& namePart = {}) : ScratchFolder(namePart) {
        std::filesystem::create_directory(cfgFolder());
    }

    std::filesystem::path cfgFolder() const { return path() / configurationPath.parent_path(); }
    std::filesystem::path cfgFile() const { return path() / configurationPath; }
};

// How many entries a folder holds.
inline std::ptrdiff_t entryCount(const std::filesystem::path& folder) {
    return std::distance(std::filesystem::directory_iterator(folder),
                         std::filesystem::directory_iterator());
}

// The whole file as bytes; null if it can't be opened.
inline std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}
