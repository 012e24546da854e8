// The console line grammar and what its commands reach.
#include "HostVariables.h"
#include "sdk/World.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using hostsim::MenuVerb;
using hostsim::World;
using ::testing::ElementsAre;

// The switch has no default, so a compiler can warn when MenuVerb gains a value that is not
// handled here. The "?" after it is reached only by a value outside the three enumerators.
std::string verbName(MenuVerb verb) {
    switch (verb) {
    case MenuVerb::Open:
        return "open";
    case MenuVerb::Close:
        return "close";
    case MenuVerb::Toggle:
        return "toggle";
    }
    return "?";
}

// Records every set of "alpha" and "beta", every menu command, every line printed and every
// reported problem, in the order they happen. Only "win" is a known menu name.
class ConsoleTest : public ::testing::Test {
protected:
    ConsoleTest() {
        world.setErrorSink([this](std::string_view message) {
            events.push_back("error: " + std::string(message));
        });
        world.setOutputSink(
            [this](std::string_view line) { events.push_back("out: " + std::string(line)); });
        world.setMenuHandler([this](MenuVerb verb, std::string_view menuName) {
            events.push_back(verbName(verb) + " " + std::string(menuName));
            // The result tells the world whether a window has this menu name, and false leads to
            // the "no window has the menu name" error. The verb is recorded before the return,
            // which is why "open other" stands ahead of its error in the table below.
            return menuName == "win";
        });
        for (const std::string name : {"alpha", "beta"}) {
            // The closure is attached after the variable is registered, and the initial text
            // leaves no event. Tests that never clear the log can therefore list just the events
            // of their own lines.
            registerVariable(world, name, "initial")
                .addOnValueChanged([this, name](std::string, CVarWrapper variable) {
                    events.push_back(name + "=" + variable.getStringValue());
                });
        }
    }

    World world{"/host"};
    std::vector<std::string> events;
};

// One console line and the complete log it must leave. An empty list means that the line does
// nothing and reports nothing.
struct ConsoleCase {
    const char* line;
    std::vector<std::string> events;
};

TEST_F(ConsoleTest, LinesRunTheirCommandsInOrder) {
    // Quotes may begin in the middle of a word and only shield spaces and semicolons: al"pha" x"
    // "y reads as the name alpha and the value "x y". An unclosed quote runs to the end of the
    // line, so "; beta 5" becomes part of alpha's value. An empty quoted value sets the variable
    // to empty text, whereas a name with no value prints the current one.
    const ConsoleCase cases[] = {
        {"alpha 1", {"alpha=1"}},
        {"   alpha    3  ", {"alpha=3"}},
        {"alpha \"two words\"", {"alpha=two words"}},
        {"alpha \"a;b\"; beta 2", {"alpha=a;b", "beta=2"}},
        {"alpha 1;beta 2;", {"alpha=1", "beta=2"}},
        {"alpha \"\"", {"alpha="}},
        {"\"alpha\" 7", {"alpha=7"}},
        {"al\"pha\" x\" \"y", {"alpha=x y"}},
        {"alpha \"unclosed; beta 5", {"alpha=unclosed; beta 5"}},
        {"alpha 1 ;; ; beta 2", {"alpha=1", "beta=2"}},
        {"", {}},
        {" ; ;", {}},
        {"nosuch 1; alpha 4", {"error: unknown command \"nosuch 1\"", "alpha=4"}},
        // The rows run one after another on one world: alpha holds the 4 of the row before.
        {"alpha", {"out: alpha \"4\""}},
        {"alpha x; alpha; \"beta\" ;beta \"a b\"; beta",
         {"alpha=x", "out: alpha \"x\"", "out: beta \"2\"", "beta=a b", "out: beta \"a b\""}},
        {"Alpha", {"error: unknown command \"Alpha\""}},
        {"nosuch", {"error: unknown command \"nosuch\""}},
        {"alpha 1 2",
         {"error: alpha takes one value, in double quotes if it holds spaces: \"alpha 1 2\""}},
        {"Alpha 1", {"error: unknown command \"Alpha 1\""}},
        {"alpha\t1", {"error: alpha takes its value after a space, not a tab: \"alpha\t1\""}},
        {"openmenu win", {"open win"}},
        {"closemenu win; togglemenu win;", {"close win", "toggle win"}},
        {"openmenu \"win\"", {"open win"}},
        {"openmenu other", {"open other", "error: no window has the menu name \"other\""}},
        {"openmenu", {"error: openmenu takes one menu name: \"openmenu\""}},
        {"togglemenu a b", {"error: togglemenu takes one menu name: \"togglemenu a b\""}},
    };
    for (const auto& [line, expected] : cases) {
        SCOPED_TRACE(line);
        // Only the log is reset between rows. The variables keep their texts, so moving a row can
        // change what later rows print: the "2" printed for beta was set several rows earlier.
        events.clear();
        world.runConsoleLine(line);
        // Whole lists are compared, so an extra, missing or reordered event fails the row.
        EXPECT_EQ(events, expected);
    }
}

TEST_F(ConsoleTest, ExecuteCommandRunsALine) {
    // A plugin's commands go through the same grammar as the console: the first semicolon
    // separates two commands, and the quoted one stays in the value.
    world.cvarManager()->executeCommand("openmenu win; alpha \"x;y\"", true);
    EXPECT_THAT(events, ElementsAre("open win", "alpha=x;y"));
}

TEST_F(ConsoleTest, MenuCommandsWithoutAHandlerAreReported) {
    // This replaces the recording handler, so no "open win" comes before the error.
    world.setMenuHandler(nullptr);
    world.runConsoleLine("openmenu win");
    EXPECT_THAT(events, ElementsAre("error: no window has the menu name \"win\""));
}

TEST_F(ConsoleTest, EverySetAndEveryQueuedClosureIsObservedAfterItsClosuresRan) {
    world.setChangeObserver([this] { events.emplace_back("changed"); });
    world.runConsoleLine("alpha 1; alpha; nosuch 2; beta 2");
    // This closure is queued but the queue never runs here, so the third "changed" comes from the
    // queuing itself.
    world.gameWrapper()->Execute([](GameWrapper*) {});
    world.setChangeObserver(nullptr);
    world.runConsoleLine("alpha 3");
    // A read, an unknown name and a set after the observer went change nothing it is told of.
    EXPECT_THAT(events, ElementsAre("alpha=1", "changed", "out: alpha \"1\"",
                                    "error: unknown command \"nosuch 2\"", "beta=2", "changed",
                                    "changed", "alpha=3"));
}

} // namespace
