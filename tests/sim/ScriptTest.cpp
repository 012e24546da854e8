// The script runner as code drives it: the command table's lines read into typed arguments and
// back, the table's help and defaults, a caller's own frames, and the event names the host and
// the plugin module share.
#include "app/Script.h"
#include "BuiltFiles.h"
#include "TestFiles.h"
#include "VarnixPlugin.h"
#include "app/HostUi.h"
#include "app/PluginHost.h"
#include "input/StickSampling.h"
#include "render/Png.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;

const std::filesystem::path modulePath = besideThisProgram(VARNIX_MODULE_FILE);

hostsim::Action actionOf(const std::string& line) {
    const std::optional<hostsim::Command> command = hostsim::parseLine(line, 1);
    if (!command) {
        throw std::logic_error("'" + line + "' holds no command");
    }
    return command->action;
}

// Reading `line` as a script's line 5 fails, saying `why` and naming that line.
void expectBadLine(const std::string& line, const std::string& why) {
    SCOPED_TRACE(line);
    try {
        hostsim::parseLine(line, 5);
        ADD_FAILURE() << "no ScriptError";
    } catch (const hostsim::ScriptError& error) {
        EXPECT_EQ(5U, error.line());
        EXPECT_EQ(why, error.what());
    }
}

std::string firstWord(const std::string& text) {
    return text.substr(0, text.find(' '));
}

// Each line is already in the form formatLine writes, so it reads and writes back unchanged.
TEST(ScriptLineTest, EveryCommandsLineReadsAndWritesBackUnchanged) {
    const std::vector<std::string> lines = {
        "varnixScale 2",
        "\tvarnixStickBorderColor \"(1, 0.5, 0, 1)\"; openmenu varnix",
        "sim.load",
        "sim.unload",
        "sim.display 1 8192",
        "sim.match none",
        "sim.match offline",
        "sim.match online",
        "sim.match ended",
        "sim.car none",
        "sim.car nocontroller",
        "sim.car present",
        "sim.input 0.1 -0.25 1",
        "sim.input nan inf -inf",
        "sim.input -0 1e-45 3.4028235e+38",
        "sim.threshold 0.5",
        "sim.settings on",
        "sim.settings off",
        "sim.mouse 100.5 -3",
        "sim.mouse 0 0 down",
        "sim.mouse 0 0 up",
        "sim.key enter down",
        "sim.key alt up",
        "sim.text 50",
        // The text is every byte after one space, spaces, quotes, ';' and '#' included.
        "sim.text  -1.5 \t\"x\"; # \xc3\xa9 ",
        "sim.frame",
        "sim.frame 01-centred.v2_b",
        "sim.print varnixScale",
        "sim.cfg",
        "sim.backdrop 0 128 255",
        "sim.trace on",
        "sim.trace off",
    };
    std::set<std::string> covered;
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        EXPECT_EQ(line, hostsim::formatLine(actionOf(line)));
        covered.insert(firstWord(line));
    }
    for (const hostsim::CommandHelp& command : hostsim::commandHelp()) {
        EXPECT_TRUE(covered.contains(firstWord(command.usage)))
            << firstWord(command.usage) << " has no line in this test";
    }
}

TEST(ScriptLineTest, WordsReadIntoTypedArguments) {
    using namespace hostsim::sim;
    struct Case {
        const char* line;
        hostsim::Action action;
    };
    const Case cases[] = {
        {"  sim.display\t800  600 ", Display{800, 600}},
        {"sim.match ended", Match{hostsim::MatchState::Ended}},
        {"sim.car nocontroller", Car{hostsim::CarState::NoController}},
        {"sim.input 0.50 1e0 -2.5", Input{0.5F, 1, -2.5F}},
        {"sim.threshold 7", Threshold{7}},
        {"sim.settings on", Settings{true}},
        {"sim.mouse 1 2", Mouse{1, 2, std::nullopt}},
        {"sim.mouse 1 2 up", Mouse{1, 2, false}},
        {"  sim.key\tctrl  down", KeyPress{hostsim::Key::Ctrl, true}},
        {"sim.key escape up", KeyPress{hostsim::Key::Escape, false}},
        {"\tsim.text a b", Text{"a b"}},
        {"sim.frame", Frame{std::nullopt}},
        {"sim.frame shot", Frame{"shot"}},
        {"sim.print varnixScale", Print{"varnixScale"}},
        {"sim.backdrop 1 2 255", Backdrop{{1, 2, 255}}},
        {"sim.trace off", Trace{false}},
        // A console line keeps every byte, also the words' spacing.
        {" a  \"b ; c\";d", ConsoleLine{" a  \"b ; c\";d"}},
        {"simulated 1", ConsoleLine{"simulated 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_TRUE(c.action == actionOf(c.line)) << hostsim::formatLine(actionOf(c.line));
    }
}

TEST(ScriptLineTest, BlankLinesAndCommentsHoldNoCommand) {
    for (const char* line : {"", "   \t", "# a note", "  #sim.load", "#"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(hostsim::parseLine(line, 3).has_value());
    }
}

TEST(ScriptLineTest, AFloatIsWrittenSoThatItReadsBackBitForBit) {
    constexpr float values[] = {0.1F,
                                -0.0F,
                                1.0F / 3.0F,
                                std::numeric_limits<float>::denorm_min(),
                                std::numeric_limits<float>::min(),
                                std::numeric_limits<float>::max(),
                                -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN()};
    for (const float value : values) {
        SCOPED_TRACE(value);
        const std::string line = hostsim::formatLine(hostsim::sim::Threshold{value});
        const hostsim::Action action = actionOf(line);
        const auto* read = std::get_if<hostsim::sim::Threshold>(&action);
        ASSERT_NE(nullptr, read) << line;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(value),
                  std::bit_cast<std::uint32_t>(read->threshold))
            << line;
    }
}

TEST(ScriptLineTest, AnActionNoLineCanHoldIsRefused) {
    using namespace hostsim::sim;
    const hostsim::Action actions[] = {
        ConsoleLine{""},
        ConsoleLine{"  "},
        ConsoleLine{"# a note"},
        ConsoleLine{"sim.load"},
        ConsoleLine{"sim.bogus"},
        ConsoleLine{"varnixScale 2\nsim.unload"},
        ConsoleLine{"varnixScale 2\r"},
        Display{0, 600},
        Display{800, 8193},
        Match{static_cast<hostsim::MatchState>(42)},
        Frame{"../escape"},
        Frame{""},
        Print{""},
        Print{"two words"},
        Text{""},
        Text{"1\n2"},
    };
    for (const hostsim::Action& action : actions) {
        SCOPED_TRACE(action.index());
        EXPECT_THROW(hostsim::formatLine(action), std::invalid_argument);
    }
}

TEST(ScriptLineTest, AKeyOrTextLineWithoutWhatItNamesIsBad) {
    const std::pair<const char*, const char*> cases[] = {
        {"sim.key f5 down", "\"f5\" is not one of enter|escape|tab|backspace|delete|left|right|up|"
                            "down|home|end|ctrl|shift|alt"},
        {"sim.key enter", "usage: sim.key NAME down|up"},
        {"sim.key enter pressed", "\"pressed\" is not one of down|up"},
        {"sim.text", "usage: sim.text TEXT"},
        {"sim.text ", "usage: sim.text TEXT"},
        {"sim.text\t5", "usage: sim.text TEXT"},
    };
    for (const auto& [line, why] : cases) {
        expectBadLine(line, why);
    }
}

TEST(ScriptLineTest, ABadLineIsReportedWithItsNumber) {
    try {
        hostsim::parseScript("sim.load\n\r\n# note\nsim.backdrop 1 2 300\r\nsim.unload\n");
        FAIL() << "no ScriptError";
    } catch (const hostsim::ScriptError& error) {
        EXPECT_EQ(4U, error.line());
        EXPECT_STREQ("\"300\" is out of the range 0 to 255", error.what());
    }
}

// Every float word of every command: a number beyond a float's range is said to be so, the
// way it is, and not called "not a number"; a float's own extremes still read.
TEST(ScriptLineTest, ANumberOutOfAFloatsRangeIsSaidToBeSo) {
    const std::string beyond = "is out of a float's range: floats go from -3.4028235e+38 to "
                               "3.4028235e+38";
    const std::string nearZero =
        "is out of a float's range: none lies nearer 0 than 1e-45 but 0 itself";
    const std::pair<const char*, std::string> cases[] = {
        {"sim.input 1e40 0 0", "\"1e40\" " + beyond},
        {"sim.input 0 -1e40 0", "\"-1e40\" " + beyond},
        {"sim.input 0 0 3.5e38", "\"3.5e38\" " + beyond},
        {"sim.input 1e400 0 0", "\"1e400\" " + beyond},
        {"sim.input 0 1e-50 0", "\"1e-50\" " + nearZero},
        {"sim.input 0 0 -1e-400", "\"-1e-400\" " + nearZero},
        {"sim.threshold 1e40", "\"1e40\" " + beyond},
        {"sim.threshold 1e-46", "\"1e-46\" " + nearZero},
        {"sim.mouse 1e39 0", "\"1e39\" " + beyond},
        {"sim.mouse 0 -1e39 down", "\"-1e39\" " + beyond},
        // Not a number at all stays so, out of range or not.
        {"sim.input 1e40x 0 0", "\"1e40x\" is not a number"},
        {"sim.mouse 0 1e", "\"1e\" is not a number"},
    };
    for (const auto& [line, why] : cases) {
        expectBadLine(line, why);
    }
    using hostsim::sim::Input;
    EXPECT_TRUE(
        hostsim::Action(Input{std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                              std::numeric_limits<float>::denorm_min()}) ==
        actionOf("sim.input 3.4028235e38 -3.4028235e38 1e-45"));
}

// A whole number out of its command's range says the range; a word that is no whole number says
// what would be one.
TEST(ScriptLineTest, AWholeNumberOutOfItsRangeSaysTheRange) {
    const std::pair<const char*, const char*> cases[] = {
        {"sim.display 0 600", "\"0\" is out of the range 1 to 8192"},
        {"sim.display 800 8193", "\"8193\" is out of the range 1 to 8192"},
        {"sim.display 99999999999 600", "\"99999999999\" is out of the range 1 to 8192"},
        {"sim.display -99999999999 600", "\"-99999999999\" is out of the range 1 to 8192"},
        {"sim.display 800.5 600", "\"800.5\" is not a whole number from 1 to 8192"},
        {"sim.backdrop 256 0 0", "\"256\" is out of the range 0 to 255"},
        {"sim.backdrop 0 -1 0", "\"-1\" is out of the range 0 to 255"},
        {"sim.backdrop 0 0 1e2", "\"1e2\" is not a whole number from 0 to 255"},
    };
    for (const auto& [line, why] : cases) {
        expectBadLine(line, why);
    }
}

struct ProgramRun {
    int exitCode;
    std::string out;
};

ProgramRun runProgram(const std::string& command) {
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("cannot run " + command);
    }
    std::string out;
    char buffer[4096];
    std::size_t size = 0;
    while ((size = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, size);
    }
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// The command table as --help shows it, from the line before it to the line after it: each usage,
// then its help and default in a column; a help that does not fit goes on under its column.
constexpr const char* helpCommandTable = R"(every other line a host console line:
  sim.load                              load the module and call onLoad
  sim.unload                            onUnload, deleteMe, unload the module
  sim.display W H                       display size of later frames [1920 1080]
  sim.match none|offline|online|ended   the current match [offline]
  sim.car none|nocontroller|present     the local car [present]
  sim.input H V R                       one player-input event with these values
  sim.threshold T                       one set-threshold event with this threshold [0.5]
  sim.settings on|off                   show the settings page in later frames [off]
  sim.mouse X Y [down|up]               mouse position and left button for later frames
  sim.key NAME down|up                  a key held or let go in later frames; NAME: enter, escape,
                                        tab, backspace, delete, left, right, up, down, home, end,
                                        ctrl, shift or alt
  sim.text TEXT                         the rest of the line (UTF-8, after one space) typed into the
                                        next frame
  sim.frame [NAME]                      one UI frame; with NAME also writes OUT/NAME.png
  sim.print NAME                        prints a settings variable as NAME "VALUE"
  sim.cfg                               prints the configuration file, or (no file)
  sim.backdrop R G B                    opaque backdrop behind the UI [40 40 40]
  sim.trace on|off                      prints each host operation the plugin calls

Exit codes:)";

TEST(ScriptHelpTest, TheHelpListsEveryCommandsUsageHelpAndDefault) {
    const ProgramRun help = runProgram(besideThisProgram(VARNIX_SIM_FILE).string() + " --help");
    ASSERT_EQ(0, help.exitCode);
    ASSERT_EQ(16U, hostsim::commandHelp().size());
    EXPECT_THAT(help.out, HasSubstr(helpCommandTable));
}

// The frames a script draws with nothing said equal those with the table's defaults said first,
// so the defaults the help shows are the ones in force.
TEST(ScriptHelpTest, TheDefaultsAreTheStateBeforeTheCommandsRun) {
    const auto pictureOf = [](const std::string& prelude) {
        const HostFolder hostFolder;
        hostsim::PluginHost host(hostFolder.path());
        hostsim::HostUi ui(host);
        std::ostringstream out;
        hostsim::ScriptRunner runner(host, ui, {modulePath, hostFolder.path() / "out", out, {}});
        runner.run(hostsim::parseScript(prelude + "sim.load\n"
                                                  "sim.input 0.3 0.1 0\n"
                                                  "sim.frame\n"
                                                  "sim.frame shot\n"
                                                  "sim.unload\n"));
        return runner.frames().at(0).image;
    };
    std::string defaults;
    for (const hostsim::CommandHelp& command : hostsim::commandHelp()) {
        if (!command.defaults.empty()) {
            defaults += firstWord(command.usage) + " " + std::string(command.defaults) + "\n";
        }
    }
    ASSERT_THAT(defaults, HasSubstr("sim.display "));
    ASSERT_THAT(defaults, HasSubstr("sim.backdrop "));
    const hostsim::Image plain = pictureOf("");
    const hostsim::Image stated = pictureOf(defaults);
    EXPECT_EQ(plain.width, stated.width);
    EXPECT_EQ(plain.height, stated.height);
    EXPECT_TRUE(plain.rgba == stated.rgba) << defaults;
    // And the prelude is not a no-op: another backdrop shows.
    EXPECT_FALSE(plain.rgba == pictureOf("sim.backdrop 41 40 40\n").rgba);
}

// Stands in for a presenter of its own: counts the frames it is asked for and answers a named
// one with a picture of one colour.
struct RecordingDrawer {
    std::vector<bool> calls;
    bool givesPictures = true;

    hostsim::FrameDrawer drawer() {
        return [this](bool named) -> std::optional<hostsim::Image> {
            calls.push_back(named);
            if (!named || !givesPictures) {
                return std::nullopt;
            }
            return hostsim::Image::filled(3, 2, {10, 20, 30, 255});
        };
    }
};

class ScriptRunnerTest : public ::testing::Test {
protected:
    hostsim::ScriptRunner runnerWith(RecordingDrawer& drawer) {
        return hostsim::ScriptRunner(host, ui, {modulePath, outDir, out, drawer.drawer()});
    }

    HostFolder hostFolder;
    std::filesystem::path outDir = hostFolder.path() / "out";
    hostsim::PluginHost host{hostFolder.path()};
    hostsim::HostUi ui{host};
    std::ostringstream out;
};

TEST_F(ScriptRunnerTest, FramesComeFromTheCallersDrawerAndNamedOnesAreWritten) {
    RecordingDrawer drawer;
    hostsim::ScriptRunner runner = runnerWith(drawer);
    runner.run(hostsim::parseScript("sim.frame\nsim.frame one\nsim.frame\n"));
    EXPECT_EQ((std::vector<bool>{false, true, false}), drawer.calls);
    EXPECT_EQ("wrote " + (outDir / "one.png").string() + "\n", out.str());
    ASSERT_EQ(1U, runner.frames().size());
    EXPECT_EQ("one", runner.frames()[0].name);
    const hostsim::Image written = hostsim::readPng(outDir / "one.png");
    EXPECT_EQ(3, written.width);
    EXPECT_EQ(2, written.height);
    EXPECT_EQ((hostsim::Rgba{10, 20, 30, 255}), written.pixel(2, 1));
}

TEST_F(ScriptRunnerTest, ADrawerWithoutAPictureOfANamedFrameFailsItsLine) {
    RecordingDrawer drawer;
    drawer.givesPictures = false;
    hostsim::ScriptRunner runner = runnerWith(drawer);
    try {
        runner.run(hostsim::parseScript("sim.frame\n\nsim.frame lost\n"));
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), HasSubstr("line 3: "));
        EXPECT_THAT(error.what(), HasSubstr("\"lost\""));
    }
    EXPECT_FALSE(std::filesystem::exists(outDir / "lost.png"));
    EXPECT_EQ("", out.str());
}

TEST_F(ScriptRunnerTest, CommandsRunOneAtATimeAndCommandsMadeInCodeRunAsParsedOnes) {
    RecordingDrawer drawer;
    hostsim::ScriptRunner runner = runnerWith(drawer);
    runner.runCommand({0, hostsim::sim::Load{}});
    EXPECT_TRUE(host.isLoaded());
    runner.runCommand({0, hostsim::sim::ConsoleLine{"varnixScale 2.5"}});
    runner.runCommand({0, hostsim::sim::Print{"varnixScale"}});
    EXPECT_EQ("varnixScale \"2.5\"\n", out.str());
    for (const hostsim::MatchState state :
         {hostsim::MatchState::None, hostsim::MatchState::Online, hostsim::MatchState::Ended,
          hostsim::MatchState::Offline}) {
        const std::string line = hostsim::formatLine(hostsim::sim::Match{state});
        runner.runCommand(*hostsim::parseLine(line, 9));
        EXPECT_EQ(state, host.world().match()) << line;
    }
    runner.runCommand({0, hostsim::sim::Unload{}});
    EXPECT_FALSE(host.isLoaded());
    EXPECT_TRUE(drawer.calls.empty());
}

// The plugin module and the host are separate programs, each with its copy of the game's event
// names: they must agree, and the loaded module must hook exactly those.
TEST_F(ScriptRunnerTest, TheHostsEventNamesAreThePluginsOwn) {
    EXPECT_STREQ(Varnix::playerInputEvent, hostsim::playerInputEvent);
    EXPECT_STREQ(Varnix::dodgeThresholdEvent, hostsim::dodgeThresholdEvent);
    host.load(modulePath);
    EXPECT_EQ(1U, host.world().hookCount(hostsim::playerInputEvent));
    EXPECT_EQ(1U, host.world().hookCount(hostsim::dodgeThresholdEvent));
    host.unload();
}

// The plugin finds its file by its own path under the host folder, the host programs by
// pluginConfigFile: both must name the same file.
TEST(HostNamesTest, ThePluginsConfigurationFileIsTheOneTheHostNames) {
    const std::filesystem::path hostFolder = "host";
    EXPECT_EQ(hostsim::pluginConfigFile(hostFolder),
              hostFolder / std::filesystem::path(Varnix::configRelativePath));
}

} // namespace
