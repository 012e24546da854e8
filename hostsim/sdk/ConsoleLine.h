// The grammar of a host console line, apart from what its commands do.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hostsim {

struct ConsoleCommand {
    std::string_view text;          // the command as written, without surrounding spaces
    std::vector<std::string> words; // quotes removed
};

// Splits a line into its commands at each ';' outside double quotes, and each command into words
// at spaces outside double quotes. A double quote only opens or closes quoting, so `"a b"` and
// `a" "b` are both the word "a b", `""` is an empty word, and an unclosed quote runs to the end
// of the line. Commands without words are left out.
std::vector<ConsoleCommand> splitConsoleLine(std::string_view line);

} // namespace hostsim
