// How the host's narrow file functions read a path given as narrow text.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace hostsim {

// The path that the C runtime's narrow file functions open for the text. On Windows the text is
// in UTF-8 under a UTF-8 runtime locale, otherwise in the ANSI code page, or in the OEM one while
// the file functions are switched to OEM; elsewhere it is the path's bytes. Null when the text is
// not valid in that code page.
std::optional<std::filesystem::path> pathFromNarrowText(const std::string& text);

} // namespace hostsim
