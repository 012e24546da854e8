// Fresh folders for one test, removed with everything in them when the test ends, and reading
// files back.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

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

// The names a folder holds, sorted: after a save, the configuration file's alone.
inline std::vector<std::string> entryNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What the configuration file's folder holds after a save: the file alone.
inline const std::vector<std::string> onlyTheFile{configurationPath.filename().string()};

// The whole file as bytes; null if it can't be opened.
inline std::optional<std::string> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}
