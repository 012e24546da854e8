// Paths in the shell commands that the tests run to set up file systems and access rights.
#pragma once

#include <filesystem>
#include <string>

namespace Varnix::testing {

// The path as one word of a shell command, whatever characters it holds.
inline std::string quoted(const std::filesystem::path& path) {
    std::string word = "'";
    for (const char character : path.string()) {
        word += character == '\'' ? std::string("'\\''") : std::string(1, character);
    }
    return word + "'";
}

} // namespace Varnix::testing
