// The lines of a text the host reads: a configuration file, a script, a pad file. The host's
// library runs a configuration file's lines; the host programs also check that their files are text
// and read commands from their lines as words.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hostsim {

// Calls each(line, lineNumber) for every line of `text` in order: lines end at LF, a CR before
// the LF is dropped, and numbers count from 1. A final LF ends the last line and starts no other.
template <class Each> void forEachLine(std::string_view text, Each&& each) {
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        each(line, ++lineNumber);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
}

// Why `content` is no text, as "a control byte 0x00 on line 3"; nothing when it is one: no
// control bytes but tabs and line ends.
inline std::optional<std::string> whyNotText(std::string_view content) {
    std::size_t line = 1;
    for (const char c : content) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n') {
            ++line;
        } else if ((byte < 0x20 && byte != '\t' && byte != '\r') || byte == 0x7f) {
            constexpr const char* digits = "0123456789abcdef";
            return std::string("a control byte 0x") + digits[byte >> 4] + digits[byte & 15] +
                   " on line " + std::to_string(line);
        }
    }
    return std::nullopt;
}

// Throws std::runtime_error "NAME is not a text file: WHY" when `content` is no text.
inline void requireText(const std::string& name, std::string_view content) {
    if (const std::optional<std::string> why = whyNotText(content)) {
        throw std::runtime_error(name + " is not a text file: " + *why);
    }
}

// The words of a script line, or of any line of the host programs' own files: runs of characters
// other than spaces and tabs.
inline std::vector<std::string_view> lineWords(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    while (start < line.size()) {
        const std::size_t begin = line.find_first_not_of(" \t", start);
        if (begin == std::string_view::npos) {
            break;
        }
        const std::size_t end = std::min(line.find_first_of(" \t", begin), line.size());
        words.push_back(line.substr(begin, end - begin));
        start = end;
    }
    return words;
}

// The words of a line that holds a command: nothing for a blank line or a comment, whose first
// word starts with '#'.
inline std::optional<std::vector<std::string_view>> commandWords(std::string_view line) {
    std::vector<std::string_view> words = lineWords(line);
    if (words.empty() || words[0].front() == '#') {
        return std::nullopt;
    }
    return words;
}

// Calls each(line, words, lineNumber) for every line of `text` that holds a command, in order,
// with the line as forEachLine gives it and its commandWords.
template <class Each> void forEachCommandLine(std::string_view text, Each&& each) {
    forEachLine(text, [&each](std::string_view line, std::size_t lineNumber) {
        if (const std::optional<std::vector<std::string_view>> words = commandWords(line)) {
            each(line, *words, lineNumber);
        }
    });
}

} // namespace hostsim
