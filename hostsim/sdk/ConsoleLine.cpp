/*
 * Turns one console line into commands in a single pass over its characters, collecting words and
 * cutting each command's text out of the line itself, so the returned text views need the caller's
 * characters to stay alive.
 */
#include "ConsoleLine.h"

namespace hostsim {

namespace {

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

std::vector<ConsoleCommand> splitConsoleLine(std::string_view line) {
    std::vector<ConsoleCommand> commands;
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    std::size_t commandStart = 0;

    const auto endWord = [&] {
        if (inWord) {
            words.push_back(std::move(word));
            word.clear();
            inWord = false;
        }
    };
    const auto endCommand = [&](std::size_t end) {
        endWord();
        if (!words.empty()) {
            commands.push_back(
                {trimmed(line.substr(commandStart, end - commandStart)), std::move(words)});
            words.clear();
        }
        commandStart = end + 1;
    };

    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            quoted = !quoted;
            // Marks the word as begun even before it has a character, so endWord keeps the empty
            // word of a bare pair of quotes.
            inWord = true;
        } else if (quoted) {
            word += c;
        } else if (c == ';') {
            endCommand(i);
        } else if (c == ' ') {
            endWord();
        } else {
            word += c;
            inWord = true;
        }
    }
    // The line's end closes the last command just as a ';' would.
    endCommand(line.size());
    return commands;
}

} // namespace hostsim
