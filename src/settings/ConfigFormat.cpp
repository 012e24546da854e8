#include "settings/ConfigFormat.h"

#include "platform/Files.h"
#include "settings/Settings.h"

namespace Varnix {

std::string formatConfig(const ConfigValues& values) {
    std::string content;
    for (std::size_t row = 0; row < settingsTable.size(); ++row) {
        content.append(settingsTable[row].name);
        content.append(" \"");
        for (const char c : values[row]) {
            content.push_back(c == '"' ? '\'' : c == '\r' || c == '\n' ? ' ' : c);
        }
        content.push_back('"');
        content.append(platform::lineEnd());
    }
    return content;
}

std::optional<ConfigLine> readConfigLine(std::string_view line) {
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view name = line.substr(0, space);
    const std::string_view quoted = line.substr(space + 1);
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') {
        return std::nullopt;
    }
    const std::string_view value = quoted.substr(1, quoted.size() - 2);
    if (value.find_first_of("\"\r\n") != std::string_view::npos) {
        return std::nullopt;
    }
    const Setting* const setting = findSetting(name);
    if (setting == nullptr) {
        return std::nullopt;
    }
    return ConfigLine{static_cast<std::size_t>(setting - settingsTable.data()), value};
}

std::optional<ConfigValues> readConfig(std::string_view content) {
    const std::string_view lineEnd = platform::lineEnd();
    ConfigValues values;
    for (std::size_t row = 0; row < settingsTable.size(); ++row) {
        const std::size_t end = content.find(lineEnd);
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        const std::optional<ConfigLine> line = readConfigLine(content.substr(0, end));
        if (!line || line->row != row) {
            return std::nullopt;
        }
        values[row] = std::string(line->valueText);
        content.remove_prefix(end + lineEnd.size());
    }
    if (!content.empty()) {
        return std::nullopt;
    }
    return values;
}

} // namespace Varnix
