// A fresh folder for one test, removed with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

class ScratchFolder {
public:
    // A name nobody holds yet: create_directory makes the folder only if it doesn't exist.
    ScratchFolder() {
        const std::filesystem::path parent = std::filesystem::temp_directory_path();
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::filesystem::path candidate =
                parent / ("hostsim-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate)) {
                folder = candidate;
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
