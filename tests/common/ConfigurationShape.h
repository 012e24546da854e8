// The configuration file's default content and checks of its shape, shared by the plugin's and
// the reliability tests and the fuzzer.
#pragma once

#include "settings/SettingsTable.h"

#include <sstream>
#include <string>
#include <string_view>

namespace Varnix::testing {

// The file a fresh host folder ends up with, each line ending in LF. A constant, so that the
// tests' own constants made from it never see it before it is initialised.
inline constexpr std::string_view defaultFileWithLf =
    "varnixWinXPos \"0.0\"\n"
    "varnixWinYPos \"0.0\"\n"
    "varnixScale \"1.0\"\n"
    "varnixShowNums \"1\"\n"
    "varnixStickBorderColor \"(1.0, 1.0, 1.0, 1.0)\"\n"
    "varnixStickLocationColor \"(1.0, 1.0, 1.0, 1.0)\"\n"
    "varnixDodgeDeadzoneColor \"(1.0, 1.0, 1.0, 1.0)\"\n"
    "varnixStickLocationSize \"5.0\"\n"
    "varnixShowDodgeDeadzoneBorder \"1\"\n"
    "varnixDodgeDeadzoneBorderThickness \"1.0\"\n"
    "varnixDodgeDeadzoneCrossedAlpha \"0.1\"\n";

// Whether content is exactly eleven lines `NAME "VALUE"` in the settings table's order.
inline bool isWholeConfiguration(const std::string& content) {
    std::istringstream in(content);
    std::size_t count = 0;
    for (std::string line; std::getline(in, line); ++count) {
        if (count == settingsTable.size()) {
            return false;
        }
        const std::string prefix = std::string(settingsTable[count].name) + " \"";
        if (line.rfind(prefix, 0) != 0 || line.size() <= prefix.size() || line.back() != '"') {
            return false;
        }
    }
    return count == settingsTable.size() && !content.empty() && content.back() == '\n';
}

// Whether content is a whole configuration followed by nothing but blank lines, as a save in
// place leaves it for a moment.
inline bool isWholeConfigurationAndBlankLines(const std::string& content) {
    const std::size_t last = content.find_last_not_of('\n');
    return last != std::string::npos && isWholeConfiguration(content.substr(0, last + 2));
}

} // namespace Varnix::testing
