// The lines of a text the host reads: a configuration file, a script, a pad file.
#pragma once

#include <cstddef>
#include <string_view>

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

} // namespace hostsim
