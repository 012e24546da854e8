// The configuration file's format, on memory: eleven lines, one per settings variable in the
// settings table's order, each the variable's name, a space and its value text in double quotes,
// ended by the platform's line end.
#pragma once

#include "settings/SettingsTable.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Varnix {

// The eleven value texts, in the settings table's order.
using ConfigValues = std::array<std::string, settingsTable.size()>;

// The file's content. The host's console has no escapes, so characters that would end a quoted
// value or its line are replaced: '"' by '\'' and CR or LF by a space.
std::string formatConfig(const ConfigValues& values);

// One line, its line end left off, that sets one of the eleven variables in the form formatConfig
// writes: the variable's row in the settings table and its value text.
struct ConfigLine {
    std::size_t row;
    std::string_view valueText;
};
std::optional<ConfigLine> readConfigLine(std::string_view line);

// The values of content that is whole: the eleven lines in the table's order as formatConfig
// writes them, each ended by the line end, and nothing after. Null for anything else.
std::optional<ConfigValues> readConfig(std::string_view content);

} // namespace Varnix
