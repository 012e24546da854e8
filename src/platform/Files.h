// The platform's side of the configuration file: line ends and the narrow path the host's
// loadCfg takes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Varnix::platform {

// CR LF on Windows, LF elsewhere; written as bytes so no default stream mode can change them.
std::string_view lineEnd();

// The path in the code page of the platform's file functions, with no substitute characters;
// null when it can't be expressed in that code page.
std::optional<std::string> narrowForFileFunctions(const std::filesystem::path& path);

#if defined(_WIN32)
// The path in the given Windows code page, with no substitute or best-fit characters; null when
// it can't be expressed in it.
std::optional<std::string> narrowInCodePage(const std::filesystem::path& path,
                                            unsigned int codePage);
#endif

} // namespace Varnix::platform
