// Checks of the configuration file's shape, shared by the reliability tests.
#pragma once

#include "settings/SettingsTable.h"

#include <sstream>
#include <string>

namespace Varnix::testing {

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

} // namespace Varnix::testing
