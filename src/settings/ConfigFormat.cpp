/*
 * Turns settings values into configuration text and back, one line per row of the settings table.
 * Writing replaces characters that would break a line's form, so strict reading accepts what
 * writing produced, though such values come back altered.
 */
#include "settings/ConfigFormat.h"

#include "platform/Files.h"
#include "settings/Settings.h"

namespace Varnix {

std::string formatConfig(const ConfigValues& values) {
    std::string content;
    for (std::size_t row = 0; row < settingsTable.size(); ++row) {
        content.append(settingsTable[row].name).append(" \"");
        for (const char c : values[row]) {
            // The value a"b is stored as a'b.
            content.push_back(c == '"' ? '\'' : c == '\r' || c == '\n' ? ' ' : c);
        }
        content.append("\"").append(platform::lineEnd());
    }
    return content;
}

std::optional<ConfigLine> readConfigLine(std::string_view line) {
    const std::size_t space = line.find(' ');
    const Setting* const setting = findSetting(line.substr(0, space));
    // Without a space, quoted is empty and the size check below rejects the line.
    const std::string_view quoted = line.substr(std::min(space, line.size()));
    // Three characters at least, so that one quote can't serve as both the opening and the closing
    // one.
    if (setting == nullptr || quoted.size() < 3 || !quoted.starts_with(" \"") ||
        !quoted.ends_with('"')) {
        return std::nullopt;
    }
    const std::string_view value = quoted.substr(2, quoted.size() - 3);
    if (value.find_first_of("\"\r\n") != std::string_view::npos) {
        return std::nullopt;
    }
    return ConfigLine{static_cast<std::size_t>(setting - settingsTable.data()), value};
}

std::optional<ConfigValues> readConfig(std::string_view content) {
    const std::string_view lineEnd = platform::lineEnd();
    ConfigValues values;
    for (std::size_t row = 0; row < settingsTable.size(); ++row) {
        const std::size_t end = content.find(lineEnd);
        const std::optional<ConfigLine> line =
            end == std::string_view::npos ? std::nullopt : readConfigLine(content.substr(0, end));
        // A missing, repeated or reordered line fails the whole read.
        if (!line || line->row != row) {
            return std::nullopt;
        }
        values[row] = line->valueText;
        content.remove_prefix(end + lineEnd.size());
    }
    // Text after the last row's line also fails it.
    return content.empty() ? std::optional<ConfigValues>(values) : std::nullopt;
}

} // namespace Varnix
