// How the host reads the lines of its files: where lines end, what is dropped, how they count.
#include "sdk/TextLines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::ElementsAreArray;

// Runs whole texts through the host's two line readers and compares what their callbacks receive
// with a table of expected strings. Number and line are joined into one string, so a wrong split,
// a lost line or a wrong count fails the same comparison.
struct LinesCase {
    std::string text;
    std::vector<std::string> lines;        // "NUMBER:LINE", as forEachLine gives them
    std::vector<std::string> commandLines; // "NUMBER:LINE", as forEachCommandLine gives them
};

std::string numbered(std::size_t lineNumber, std::string_view line) {
    return std::to_string(lineNumber) + ":" + std::string(line);
}

TEST(TextLinesTest, LinesEndAtLfWithoutTheirCrAndCountFromOne) {
    // Just one CR directly before the LF is dropped: "a\rb\r\r\n" keeps its inner CR and the first
    // of the last two. A final LF opens no further line, so "\n\n" gives two lines, not three.
    // Command lines keep their number in the full text, hence "4:sim.frame one" after three
    // skipped lines.
    const LinesCase cases[] = {
        {"", {}, {}},
        {"a", {"1:a"}, {"1:a"}},
        {"a\n", {"1:a"}, {"1:a"}},
        {"a\r\nb", {"1:a", "2:b"}, {"1:a", "2:b"}},
        {"\n\n", {"1:", "2:"}, {}},
        {"a\rb\r\r\n", {"1:a\rb\r"}, {"1:a\rb\r"}},
        {"# note\n \t\n  #x y\nsim.frame one\r\n",
         {"1:# note", "2: \t", "3:  #x y", "4:sim.frame one"},
         {"4:sim.frame one"}},
        {"a # not a comment", {"1:a # not a comment"}, {"1:a # not a comment"}},
    };
    for (const LinesCase& c : cases) {
        std::vector<std::string> lines;
        hostsim::forEachLine(c.text, [&lines](std::string_view line, std::size_t lineNumber) {
            lines.push_back(numbered(lineNumber, line));
        });
        EXPECT_THAT(lines, ElementsAreArray(c.lines)) << c.text;

        std::vector<std::string> commandLines;
        hostsim::forEachCommandLine(c.text, [&commandLines](std::string_view line,
                                                            const std::vector<std::string_view>&,
                                                            std::size_t lineNumber) {
            commandLines.push_back(numbered(lineNumber, line));
        });
        EXPECT_THAT(commandLines, ElementsAreArray(c.commandLines)) << c.text;
    }
}

TEST(TextLinesTest, CommandWordsAreRunsBetweenSpacesAndTabs) {
    EXPECT_THAT(*hostsim::commandWords("  sim.input\t1  -2 0 "),
                ElementsAreArray({"sim.input", "1", "-2", "0"}));
    // A blank line and a comment line both give an empty optional, not an empty list of words.
    EXPECT_FALSE(hostsim::commandWords(" \t ").has_value());
    EXPECT_FALSE(hostsim::commandWords("\t#sim.frame").has_value());
}

} // namespace
