// The script a host program is given: a file, or standard input when it is named "-".
#pragma once

#include <filesystem>
#include <string>

namespace hostsim {

// The whole script; throws InputFileError naming the file, or standard input, and the system's
// reason when it can't be read, or is a folder or not text.
std::string readScript(const std::filesystem::path& name);

} // namespace hostsim
