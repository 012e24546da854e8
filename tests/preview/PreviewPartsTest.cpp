// The parts of varnix-preview that need no display: its command line, the virtual pad's file,
// the input mappings and the Game window's read-outs, the recorder's script lines and a script's
// playback.
#include "TestFiles.h"
#include "app/Script.h"
#include "preview/FrameSchedule.h"
#include "preview/HostControls.h"
#include "preview/Input.h"
#include "preview/Options.h"
#include "preview/Playback.h"
#include "preview/Recorder.h"
#include "preview/VirtualPad.h"

#include <imgui.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace hostsim::preview;
using ::testing::HasSubstr;

// The views point straight into the strings handed in. Literals outlive the returned vector, but
// text built on the fly would be gone before the parser reads it.
std::vector<std::string_view> words(std::initializer_list<const char*> list) {
    return {list.begin(), list.end()};
}

TEST(PreviewOptions, DefaultsAndEveryOption) {
    // No arguments at all is a valid command line. The size stays an empty optional, while the
    // frame rate and the output folder hold real values from the start.
    const Options defaults = parseOptions({});
    EXPECT_EQ(Options::Action::Run, defaults.action);
    EXPECT_FALSE(defaults.size);
    EXPECT_EQ(60, defaults.fps);
    // Each of these is either an optional or a flag, and all of them must be unset. A failure here
    // says only that some option was set, not which.
    EXPECT_FALSE(defaults.plugin || defaults.hostDir || defaults.record || defaults.virtualPad ||
                 defaults.frames || defaults.script || defaults.force);
    EXPECT_TRUE(defaults.screenshots.empty());
    // Where varnix-sim writes its frames too.
    EXPECT_EQ("varnix-out", defaults.outDir.string());

    // Each option appears once, except --screenshot, which adds to a list instead of replacing the
    // earlier one. The last word belongs to no option and so is the script.
    const Options all = parseOptions(
        words({"--plugin",       "p.so",       "--host-dir",   "h",        "--size",
               "800x600",        "--fps",      "30",           "--record", "r.script",
               "--virtual-pad",  "pad",        "--screenshot", "3:a.png",  "--screenshot",
               "10:dir/b:c.png", "--frames",   "12",           "--out",    "frames",
               "--force",        "play.script"}));
    EXPECT_EQ("p.so", all.plugin->string());
    EXPECT_EQ("h", all.hostDir->string());
    EXPECT_EQ((WindowSize{800, 600}), all.size);
    EXPECT_EQ(30, all.fps);
    EXPECT_EQ("r.script", all.record->string());
    EXPECT_EQ("pad", all.virtualPad->string());
    // Only the first colon separates: the path may hold more.
    EXPECT_EQ((std::vector<Screenshot>{{3, "a.png"}, {10, "dir/b:c.png"}}), all.screenshots);
    EXPECT_EQ(12, *all.frames);
    EXPECT_EQ("frames", all.outDir.string());
    EXPECT_TRUE(all.force);
    EXPECT_EQ("play.script", all.script->string());
    // A script on standard input, as varnix-sim reads one.
    EXPECT_EQ("-", parseOptions(words({"--frames", "2", "-"})).script->string());

    // Help and version are given alone here. Beside other arguments --help is refused as an
    // unknown option, as a row of the next test shows.
    EXPECT_EQ(Options::Action::Help, parseOptions(words({"--help"})).action);
    EXPECT_EQ(Options::Action::Help, parseOptions(words({"-h"})).action);
    EXPECT_EQ(Options::Action::Version, parseOptions(words({"--version"})).action);
}

TEST(PreviewOptions, BadCommandLinesNameTheArgumentAtFault) {
    // The message is a part of the full text, so a row may stop early. In "800x600x2" the first x
    // separates, which leaves "600x2" as a height that is no number. The last row gives --frames
    // after --screenshot, so the two can be compared only once the whole line has been read.
    const struct {
        std::vector<std::string_view> arguments;
        const char* message;
    } cases[] = {
        {words({"--size"}), "--size needs a value"},
        {words({"--size", "800"}), "--size needs WIDTHxHEIGHT"},
        {words({"--size", "0x600"}), "--size's width needs a whole number from 1 to 8192"},
        // As sim.display reads them, so that a recorded session replays.
        {words({"--size", "9000x200"}), "--size's width needs a whole number from 1 to 8192"},
        {words({"--size", "200x8193"}), "--size's height needs a whole number from 1 to 8192"},
        {words({"--size", "800x-1"}), "--size's height needs a whole number"},
        {words({"--size", "800x600x2"}), "--size's height needs a whole number"},
        {words({"--fps", "0"}), "--fps needs a whole number from 1 to 1000, not \"0\""},
        {words({"--fps", "60.5"}), "not \"60.5\""},
        // The type's own limit is no limit a person reads.
        {words({"--frames", "-3"}), "--frames needs a whole number of 1 or more, not \"-3\""},
        {words({"--screenshot", "3"}), "--screenshot needs FRAME:PATH"},
        {words({"--screenshot", "3:"}), "--screenshot needs FRAME:PATH"},
        {words({"--screenshot", "0:a.png"}),
         "--screenshot's frame needs a whole number of 1 or more, not \"0\""},
        {words({"--screenshot", "x:a.png"}), "not \"x\""},
        {words({"--bogus"}), "unknown option --bogus"},
        {words({"--help", "--frames", "2"}), "unknown option --help"},
        {words({"--out"}), "--out needs a value"},
        {words({"-", "a.script"}), "only one script may be given"},
        {words({"a.script", "b.script"}), "only one script may be given"},
        {words({"--screenshot", "11:a.png", "--frames", "10"}),
         "--screenshot of frame 11 would never be taken: --frames quits after frame 10"},
    };
    // A missing error is recorded without leaving the test, so the later rows still run. An
    // exception of another type is not caught here and fails the test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            parseOptions(c.arguments);
            ADD_FAILURE() << "no error";
        } catch (const UsageError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message));
        }
    }
}

TEST(PreviewOptions, TheHostFolderIsPerUser) {
    // The first argument stands for XDG_DATA_HOME and the second for the user's home folder; null
    // means that the variable is not set.
    EXPECT_EQ("/data/varnix/host", defaultHostFolder("/data", "/home/p").string());
    // An empty or relative XDG_DATA_HOME does not count.
    EXPECT_EQ("/home/p/.local/share/varnix/host", defaultHostFolder("", "/home/p").string());
    EXPECT_EQ("/home/p/.local/share/varnix/host",
              defaultHostFolder("relative", "/home/p").string());
    EXPECT_EQ("/home/p/.local/share/varnix/host", defaultHostFolder(nullptr, "/home/p").string());
    // With no usable data folder and no home there is nothing to build a path from, so the call
    // throws rather than returning a path relative to wherever the program was started. An empty
    // home counts as none.
    EXPECT_THROW(defaultHostFolder(nullptr, nullptr), std::runtime_error);
    EXPECT_THROW(defaultHostFolder(nullptr, ""), std::runtime_error);
}

TEST(PreviewOptions, TheDefaultWindowIsTheLargest16To9InTheUsableAreaUpTo1920) {
    // The sizes are whole multiples of 16x9. In 1920x1050 the height holds 1050 / 9 = 116 steps,
    // giving 1856x1044; in 1000x2000 the width holds 1000 / 16 = 62, giving 992x558. The larger
    // display stops at 120 steps. An area too small for a single step, as 10x10, is returned as it
    // is.
    const struct {
        int usableWidth, usableHeight;
        WindowSize size;
    } cases[] = {
        {3840, 2160, {1920, 1080}}, {1920, 1080, {1920, 1080}}, {1920, 1050, {1856, 1044}},
        {1600, 900, {1600, 900}},   {1366, 738, {1312, 738}},   {1280, 1024, {1280, 720}},
        {1000, 2000, {992, 558}},   {10, 10, {10, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.usableWidth) + "x" + std::to_string(c.usableHeight));
        EXPECT_EQ(c.size, defaultWindowSize(c.usableWidth, c.usableHeight));
    }
}

TEST(VirtualPadFile, StepsWithButtonsDetachAndAttach) {
    // The text mixes what a hand-written file may hold: a comment, an empty line, a Windows line
    // end, leading blanks and a last line without a line end. Frame 4 appears twice, so steps may
    // share a frame and keep the order of the file.
    const std::vector<PadStep> steps = parsePadSteps("# a sweep\n"
                                                     "1 0 0\n"
                                                     "\n"
                                                     "4 -1 1 leftshoulder a\r\n"
                                                     "4 0.25 -0.5\n"
                                                     "  7 detach\n"
                                                     "9 attach");
    ASSERT_EQ(5U, steps.size());
    EXPECT_EQ(1, steps[0].frame);
    EXPECT_EQ(PadStep::Kind::Stick, steps[0].kind);
    EXPECT_TRUE(steps[0].buttons.empty());
    EXPECT_EQ(4, steps[1].frame);
    EXPECT_FLOAT_EQ(-1, steps[1].leftX);
    EXPECT_FLOAT_EQ(1, steps[1].leftY);
    // The buttons keep the order in which the line names them, not that of SDL's enumeration,
    // where A comes first.
    EXPECT_EQ((std::vector<SDL_GameControllerButton>{SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
                                                     SDL_CONTROLLER_BUTTON_A}),
              steps[1].buttons);
    EXPECT_FLOAT_EQ(0.25F, steps[2].leftX);
    EXPECT_FLOAT_EQ(-0.5F, steps[2].leftY);
    EXPECT_EQ(PadStep::Kind::Detach, steps[3].kind);
    EXPECT_EQ(7, steps[3].frame);
    EXPECT_EQ(PadStep::Kind::Attach, steps[4].kind);
}

TEST(VirtualPadFile, EveryButtonNameTheHelpListsIsTaken) {
    const std::vector<std::string> names = padButtonNames();
    // The list must have one name for each of SDL's buttons, with the name at index i standing for
    // button i. The loop relies on that when it casts the index to a button.
    ASSERT_EQ(static_cast<std::size_t>(SDL_CONTROLLER_BUTTON_MAX), names.size());
    for (std::size_t button = 0; button < names.size(); ++button) {
        SCOPED_TRACE(names[button]);
        const std::vector<PadStep> steps = parsePadSteps("1 0 0 " + names[button] + "\n");
        ASSERT_EQ(1U, steps.size());
        EXPECT_EQ((std::vector{static_cast<SDL_GameControllerButton>(button)}), steps[0].buttons);
    }
}

TEST(VirtualPadFile, ABadLineIsReportedWithItsNumber) {
    const struct {
        const char* source;
        std::size_t line;
        const char* message;
    } cases[] = {
        {"1 0 0\n0 0 0\n", 2, "\"0\" is not a frame number from 1 on"},
        {"x 0 0\n", 1, "\"x\" is not a frame number"},
        {"5 0 0\n3 0 0\n", 2, "frame 3 comes after frame 5"},
        {"1 0\n", 1, "expected FRAME LEFTX LEFTY"},
        {"1 unplug\n", 1, "expected FRAME LEFTX LEFTY"},
        {"1 detach now\n", 1, "\"detach\" is not a stick value"},
        {"1 1.5 0\n", 1, "\"1.5\" is not a stick value from -1 to 1"},
        {"1 0 nan\n", 1, "\"nan\" is not a stick value"},
        {"1 0 0,5\n", 1, "\"0,5\" is not a stick value"},
        {"# c\n\n1 0 0 jump\n", 3, "\"jump\" is not a controller button"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        try {
            parsePadSteps(c.source);
            ADD_FAILURE() << "no error";
        } catch (const PadFileError& error) {
            EXPECT_EQ(c.line, error.line());
            EXPECT_THAT(error.what(), HasSubstr(c.message));
        }
    }
}

TEST(PreviewInput, AxesShouldersAndKeysMapToTheGamesInput) {
    EXPECT_FLOAT_EQ(0, stickValue(0));
    EXPECT_FLOAT_EQ(1, stickValue(32767));
    EXPECT_FLOAT_EQ(-1, stickValue(-32767));
    // SDL's axes reach one step further down than up.
    EXPECT_FLOAT_EQ(-1, stickValue(-32768));
    // The divisor is 32767 on both sides of the centre, so 16384 comes out just above a half, at
    // about 0.500015.
    EXPECT_FLOAT_EQ(16384.0F / 32767, stickValue(16384));

    // The arguments are the left and the right fold key. Holding both cancels out to 0 rather than
    // letting one of them win.
    EXPECT_FLOAT_EQ(0, foldValue(false, false));
    EXPECT_FLOAT_EQ(-1, foldValue(true, false));
    EXPECT_FLOAT_EQ(1, foldValue(false, true));
    EXPECT_FLOAT_EQ(0, foldValue(true, true));

    // Opposite keys cancel on the stick as they do for the fold: left, right and down together
    // give 0 sideways and -1 vertically. Up is positive, and keys not named in a row are up.
    const struct {
        StickKeys keys;
        float horizontal, vertical, fold;
    } keyCases[] = {
        {{}, 0, 0, 0},
        {{.right = true}, 1, 0, 0},
        {{.left = true, .up = true}, -1, 1, 0},
        {{.left = true, .right = true, .down = true}, 0, -1, 0},
        {{.foldLeft = true}, 0, 0, -1},
        {{.foldLeft = true, .foldRight = true}, 0, 0, 0},
    };
    for (const auto& c : keyCases) {
        const ControllerInput input = keyboardInput(c.keys);
        EXPECT_FLOAT_EQ(c.horizontal, input.horizontal);
        EXPECT_FLOAT_EQ(c.vertical, input.vertical);
        EXPECT_FLOAT_EQ(c.fold, input.fold);
    }
}

// The help names the stick keys in words: each key of the table must be among them.
TEST(PreviewInput, TheHelpNamesEveryStickKey) {
    // The two lists are joined because a key may be named in either of them; the table holds the
    // move keys and the fold keys together.
    const std::string named = std::string(moveKeyNames) + " " + foldKeyNames;
    for (const StickKey& key : stickKeyTable) {
        const std::string name = SDL_GetScancodeName(key.scancode);
        SCOPED_TRACE(name);
        // SDL names the four arrow keys one by one, while the help covers them with the single
        // word "arrows". The other keys must appear under exactly the name SDL gives them,
        // capitals included.
        const bool arrow = name == "Left" || name == "Right" || name == "Up" || name == "Down";
        EXPECT_THAT(named, HasSubstr(arrow ? "arrows" : name));
    }
}

TEST(PreviewInput, ThePadIsCentredUpPositiveAndClampedToItsEdge) {
    // The pad is 100 pixels wide with its centre at 50, and screen y grows downwards. The point
    // (25, 75) gives (25 - 50) / 50 = -0.5 and (50 - 75) / 50 = -0.5. The point (-40, 300) would
    // give -1.8 and -5, and both are held at -1.
    const struct {
        float x, y, horizontal, vertical;
    } cases[] = {
        {50, 50, 0, 0}, {100, 50, 1, 0}, {50, 0, 0, 1}, {25, 75, -0.5F, -0.5F}, {-40, 300, -1, -1},
    };
    for (const auto& c : cases) {
        const ControllerInput input = padInput(c.x, c.y, 100);
        EXPECT_FLOAT_EQ(c.horizontal, input.horizontal) << c.x;
        EXPECT_FLOAT_EQ(c.vertical, input.vertical) << c.y;
        EXPECT_FLOAT_EQ(0, input.fold);
    }
}

// The Game window's read-outs of what the overlay shows: the plugin's fold, and how far the
// folded stick lies inside or past the deadzone's edge.
TEST(PreviewInput, TheGameWindowShowsTheStickAsTheOverlayFoldsIt) {
    // The expected values are x, y, the deadzone's edge and the distance beyond it, which is |x| +
    // |y| less the edge. The first row gives 0.25 + 0.125 - 0.5 = -0.125, so a negative distance
    // lies inside. In the third row the fold sets x to -1 and the distance is 1 + 0.5 - 0.5 = 1.
    // In the fourth the edge itself drops to 0.
    const struct {
        const char* what;
        float h, v, r, threshold;
        StickReadout shown;
    } cases[] = {
        {"inside", 0.25F, -0.125F, 0, 0.5F, {0.25F, -0.125F, 0.5F, -0.125F}},
        {"on the edge", 0.25F, 0.25F, 0, 0.5F, {0.25F, 0.25F, 0.5F, 0}},
        {"a centred stick folds sideways", 0, 0.5F, -1, 0.5F, {-1, 0.5F, 0.5F, 1}},
        {"a fold collapses the deadzone", 0.5F, 0, 1, 0.75F, {1, 0, 0, 1}},
        {"a half fold is no fold", 0.5F, 0, 0.5F, 0.5F, {0.5F, 0, 0.5F, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ControllerInput input;
        input.horizontal = c.h;
        input.vertical = c.v;
        input.fold = c.r;
        const StickReadout shown = stickReadout(input, c.threshold);
        EXPECT_FLOAT_EQ(c.shown.x, shown.x);
        EXPECT_FLOAT_EQ(c.shown.y, shown.y);
        EXPECT_FLOAT_EQ(c.shown.edge, shown.edge);
        EXPECT_FLOAT_EQ(c.shown.beyondEdge, shown.beyondEdge);
    }
}

TEST(PreviewConsole, AMistypedVariableIsSuggestedAndAWordFarFromEveryOneIsNot) {
    const std::vector<std::string> names{"varnixWinXPos", "varnixWinYPos", "varnixScale",
                                         "varnixShowNums", "varnixStickLocationSize"};
    // Case is ignored when measuring how near a word is, but a word already spelt right gets no
    // suggestion. "varnixSaclee" is two slips away, a swap of neighbours and an added letter, and
    // is still matched. "varnixSc" lacks three letters and is not. "varnixWinYPoss" is one letter
    // from the Y name and two from the X name, so the nearer wins over the one registered first.
    const struct {
        const char* word;
        std::optional<std::string> suggested;
    } cases[] = {
        {"varnixscale", "varnixScale"},
        {"VARNIXSCALE", "varnixScale"},
        {"varnixScal", "varnixScale"},
        {"varnixScalee", "varnixScale"},
        {"varnixSclae", "varnixScale"},
        {"varnixSaclee", "varnixScale"},
        {"varnixShownums", "varnixShowNums"},
        // Equally near two: the first registered.
        {"varnixWinZPos", "varnixWinXPos"},
        {"varnixWinYPoss", "varnixWinYPos"},
        {"varnixScale", std::nullopt},
        {"varnixSc", std::nullopt},
        {"varnix", std::nullopt},
        {"bogus", std::nullopt},
        {"openmenu", std::nullopt},
        {"", std::nullopt},
        // A quoted word with a space, or a tab, which the host reports on its own.
        {"varnix Scale", std::nullopt},
        {"varnixScale\t2", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(c.suggested, suggestedVariable(c.word, names));
    }
    // Without registered variables, as before a plugin has loaded, there is nothing to suggest and
    // the search must cope with an empty list.
    EXPECT_EQ(std::nullopt, suggestedVariable("varnixscale", {}));
}

TEST(PreviewConsole, TheHelpListsEveryCommandThenEachVariableWithItsValueInOrder) {
    const std::vector<std::string> help =
        consoleHelp({{"varnixScale", "3"}, {"varnixStickBorderColor", "(1, 0, 0, 1)"}});
    // Finds the first line holding the text, or the end of the list when there is none; the checks
    // below compare against that end.
    const auto lineWith = [&help](const std::string& part) {
        return std::find_if(help.begin(), help.end(), [&part](const std::string& line) {
            return line.find(part) != std::string::npos;
        });
    };
    EXPECT_NE(help.end(), lineWith("help, ?"));
    EXPECT_NE(help.end(), lineWith("NAME VALUE"));
    // The commands come from the host's own list, so one added there but left out of this help
    // fails here. The blank after the usage keeps a command from passing merely because a longer
    // word starts with it.
    for (const hostsim::CommandHelp& command : hostsim::commandHelp()) {
        EXPECT_NE(help.end(), lineWith(command.usage + " ")) << command.usage;
    }
    const auto variables = lineWith("Variables:");
    // This has to stop the test: with no heading found, the step to the line after it would go
    // past the end of the list.
    ASSERT_NE(help.end(), variables);
    // The variables must be the last thing in the help, in the order they were given and not
    // sorted, with each value in quotes even when it holds blanks and commas.
    EXPECT_THAT(
        std::vector<std::string>(variables + 1, help.end()),
        ::testing::ElementsAre("  varnixScale \"3\"", "  varnixStickBorderColor \"(1, 0, 0, 1)\""));
    EXPECT_THAT(consoleHelp({}).back(), HasSubstr("No variables"));
}

TEST(PreviewConsole, OnlyAStickBoxWhollyOnTheDisplayNeedsNoCentring) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // On an 800 x 600 display the box's half side is 30 pixels at scale 1 and 90 at scale 3; a
    // pixel in from each edge and a pixel over it.
    const struct {
        float x, y, scale;
        bool inside;
    } cases[] = {
        {400, 300, 1, true},  {31, 300, 1, true},    {29, 300, 1, false},    {769, 300, 1, true},
        {771, 300, 1, false}, {400, 31, 1, true},    {400, 29, 1, false},    {400, 569, 1, true},
        {400, 571, 1, false}, {2000, 300, 1, false}, {-5, 300, 1, false},    {91, 300, 3, true},
        {89, 300, 3, false},  {89, 300, -3, false},  {400, 300, nan, false}, {nan, 300, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " at scale " << c.scale);
        EXPECT_EQ(c.inside, stickBoxInside(c.x, c.y, c.scale, 800, 600));
    }
}

TEST(PreviewInput, TheVirtualPadsAxesRoundTripThroughTheMapping) {
    // An axis holds whole steps, so a stick value may come back off by up to one of them: 0.2 *
    // 32767 = 6553.4 has to become a whole number. The ends must be exact, and -1 maps to -32767,
    // not to the lowest value the axis type can hold.
    for (const float stick : {-1.0F, -0.5F, 0.0F, 0.2F, 1.0F}) {
        EXPECT_NEAR(stick, stickValue(axisValue(stick)), 1.0F / 32767) << stick;
    }
    EXPECT_EQ(32767, axisValue(1));
    EXPECT_EQ(-32767, axisValue(-1));
}

// SDL's events and joysticks, which need no display.
class SdlEvents {
public:
    // When SDL does not start the constructor throws, the object never comes to exist and its
    // destructor does not run. The test then fails with SDL's own message.
    SdlEvents() {
        if (SDL_Init(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK) != 0) {
            throw std::runtime_error(std::string("SDL's events did not start: ") + SDL_GetError());
        }
    }
    // This shuts SDL down as a whole, so anything that still uses it, such as a virtual pad, has
    // to be gone first. Declare this object before such things.
    ~SdlEvents() { SDL_Quit(); }
    // A copy would shut SDL down a second time, and the first one to go would do so while the
    // other is still in use.
    SdlEvents(const SdlEvents&) = delete;
    SdlEvents& operator=(const SdlEvents&) = delete;
};

// Only the type is set, which is enough for events judged by their kind alone. Where another field
// matters, as with a key's repeat flag, the caller fills it in.
SDL_Event eventOf(Uint32 type) {
    SDL_Event event{};
    event.type = type;
    return event;
}

// A repeat other than 0 marks a key event that the system sends while the key is held, as opposed
// to the press itself.
SDL_Event keyDown(Uint8 repeat) {
    SDL_Event event = eventOf(SDL_KEYDOWN);
    event.key.keysym.scancode = SDL_SCANCODE_W;
    event.key.keysym.sym = SDLK_w;
    event.key.repeat = repeat;
    return event;
}

// A frame schedule fed SDL's events by the test, as the session's loop takes them.
class FrameScheduleTest : public ::testing::Test {
protected:
    // Queues the events, then takes every queued event as the session does before a frame: each
    // that changes something owes frames.
    static void take(FrameSchedule& schedule, std::vector<SDL_Event> batch, bool keyboardTaken) {
        // The batch is a copy because SDL_PushEvent takes a pointer to an event it may write to,
        // stamping the time on it. A result of 1 means queued; 0 would mean that a filter dropped
        // it.
        for (SDL_Event& event : batch) {
            EXPECT_EQ(1, SDL_PushEvent(&event)) << SDL_GetError();
        }
        SDL_Event event;
        // The queue is emptied before any frame is drawn, so several events taken together lead to
        // one run of frames, not to a run for each.
        while (SDL_PollEvent(&event) != 0) {
            if (!FrameSchedule::changesNothing(event, keyboardTaken)) {
                schedule.eventTaken();
            }
        }
    }
    // One look a batch, then four more with nothing new: each takes its batch, then draws a frame
    // ('X') when one is due, else none ('.').
    static std::string looks(FrameSchedule& schedule,
                             const std::vector<std::vector<SDL_Event>>& batches,
                             bool keyboardTaken = false) {
        std::string drawn;
        // The four looks after the last batch are long enough to see the three frames a change
        // owes run out and one empty look follow. The result has as many characters as there are
        // batches, plus four.
        for (std::size_t look = 0; look < batches.size() + 4; ++look) {
            take(schedule, look < batches.size() ? batches[look] : std::vector<SDL_Event>{},
                 keyboardTaken);
            // Drawing has to be reported back, since that is what uses up an owed frame. Without
            // frameDrawn the schedule would go on calling the same frame due.
            const bool due = schedule.frameDue();
            if (due) {
                schedule.frameDrawn();
            }
            drawn += due ? 'X' : '.';
        }
        return drawn;
    }
    // Empties SDL's queue of what starting SDL or attaching a controller put there.
    static void dropQueuedEvents() {
        // Pumping comes first: it moves what the system still holds into the queue, where the
        // flush can reach it. Flushing alone would let such events turn up later and owe frames in
        // the middle of a test.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    // Each test gets its own fixture, so SDL starts afresh for it. As a member this outlives the
    // locals of the test's body, so a pad made there is detached while SDL is still running.
    const SdlEvents sdl;
};

TEST_F(FrameScheduleTest, EachChangeDrawsTheFrameThatShowsItAndTwoMoreThenNothing) {
    const SDL_Event motion = eventOf(SDL_MOUSEMOTION);
    const SDL_Event press = keyDown(0);
    const SDL_Event repeat = keyDown(1);
    // A change sets the number of owed frames back to three instead of adding to it. With motions
    // at looks 1 and 3, frames are drawn at 1 to 5, not six in all. The flag says whether a text
    // field has the keyboard: only then do key repeats and text change what is shown, so otherwise
    // a held key draws nothing more after its press.
    const struct {
        const char* what;
        std::vector<std::vector<SDL_Event>> batches;
        bool keyboardTaken;
        const char* frames;
    } cases[] = {
        {"nothing", {{}, {}}, false, "......"},
        {"a motion", {{motion}}, false, "XXX.."},
        {"two motions taken together", {{motion, motion}}, false, "XXX.."},
        {"a motion during the frames of another", {{motion}, {}, {motion}}, false, "XXXXX.."},
        {"a motion after the frames of another",
         {{motion}, {}, {}, {}, {motion}},
         false,
         "XXX.XXX.."},
        {"a key pressed and held, repeating",
         {{press}, {}, {}, {repeat}, {repeat}, {repeat}},
         false,
         "XXX......."},
        {"a held key's repeats typing into a text field",
         {{repeat}, {}, {}, {}, {repeat}},
         true,
         "XXX.XXX.."},
        {"a key released", {{eventOf(SDL_KEYUP)}}, false, "XXX.."},
        {"text while no field takes it",
         {{eventOf(SDL_TEXTINPUT)}, {eventOf(SDL_TEXTINPUT)}},
         false,
         "......"},
        {"text typed into a field", {{eventOf(SDL_TEXTINPUT)}}, true, "XXX.."},
        {"the window's own event", {{eventOf(SDL_WINDOWEVENT)}}, false, "XXX.."},
        {"a controller's stick", {{eventOf(SDL_CONTROLLERAXISMOTION)}}, false, "XXX.."},
        {"a controller attached", {{eventOf(SDL_CONTROLLERDEVICEADDED)}}, false, "XXX.."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new schedule for each row keeps frames still owed by one from showing up in the next.
        FrameSchedule schedule(1000);
        dropQueuedEvents();
        // The first frames are due at once, as after a change.
        ASSERT_EQ("XXX.", looks(schedule, {}));
        EXPECT_EQ(c.frames, looks(schedule, c.batches, c.keyboardTaken));
    }
}

TEST_F(FrameScheduleTest, AChangeTheWorldReportsDrawsFramesAsAnEventDoes) {
    FrameSchedule schedule(1000);
    dropQueuedEvents();
    ASSERT_EQ("XXX.", looks(schedule, {}));
    std::thread world([&schedule] { schedule.changed(); });
    // Joining first makes sure that the report has been made before the first look; otherwise that
    // look could come too early and the string would shift.
    world.join();
    EXPECT_EQ("XXX..", looks(schedule, {{}}));
}

TEST_F(FrameScheduleTest, WhileFramesAreCountedEveryOneIsDrawnAndAfterwardsOnlyThoseAChangeOwes) {
    // The last counted frame already shows the change, so it uses up one of the three frames owed
    // and two are left: "XX..". Without a change nothing is left, as the hundred frames before
    // have long used up those of the start.
    const struct {
        const char* what;
        std::vector<SDL_Event> lastFrame;
        const char* framesAfter;
    } cases[] = {
        {"nothing changed in the last frame", {}, "...."},
        // As a pad file's last step moves the stick.
        {"a change in the last frame", {eventOf(SDL_CONTROLLERAXISMOTION)}, "XX.."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FrameSchedule schedule(1000);
        dropQueuedEvents();
        schedule.drawEveryFrame(true);
        // A hundred frames, past the start's, with nothing changing.
        for (int frame = 1; frame <= 100; ++frame) {
            ASSERT_TRUE(schedule.frameDue()) << frame;
            schedule.frameDrawn();
        }
        // The change is taken before the last counted frame is drawn, while every frame is still
        // wanted. It must be remembered even though that frame would have been drawn anyway.
        take(schedule, c.lastFrame, false);
        ASSERT_TRUE(schedule.frameDue());
        schedule.frameDrawn();
        schedule.drawEveryFrame(false);
        EXPECT_EQ(c.framesAfter, looks(schedule, {}));
    }
}

TEST_F(FrameScheduleTest, AWaitEndsAtOnceForAFrameDueOrAnEventQueuedAndElseAtItsEnd) {
    // A wait that should end at once is given a minute, so that one that fails ends false.
    constexpr std::chrono::minutes aMinute(1);
    // The same checks run with and without a controller, since the wait must end for the same
    // reasons whether or not SDL has a joystick to look after.
    for (const bool controller : {false, true}) {
        SCOPED_TRACE(controller ? "a controller attached" : "no controller");
        std::optional<VirtualPad> pad;
        if (controller) {
            // A pad without steps is attached as soon as it is made and then does nothing. It is
            // detached when this round of the loop ends.
            pad.emplace(std::vector<PadStep>{});
        }
        // Besides confirming the virtual pad, this stops the test on a machine with a real
        // controller plugged in, whose events could end a wait early.
        ASSERT_EQ(controller ? 1 : 0, SDL_NumJoysticks());
        FrameSchedule schedule(1000);
        dropQueuedEvents();
        // The start's frames are due with nothing queued.
        EXPECT_TRUE(schedule.waitForNextFrame(aMinute));
        // Uses up the frames of the start, so that the short wait below has no reason to end
        // before its time and returns false.
        ASSERT_EQ("XXX.", looks(schedule, {}));
        EXPECT_FALSE(schedule.waitForNextFrame(std::chrono::milliseconds(10)));
        // An event queued is left there for the frame to take.
        SDL_Event motion = eventOf(SDL_MOUSEMOTION);
        ASSERT_EQ(1, SDL_PushEvent(&motion));
        EXPECT_TRUE(schedule.waitForNextFrame(aMinute));
        // Taking the event out again proves that the wait left it in the queue, and clears it away
        // before the next check.
        EXPECT_EQ(1, SDL_PeepEvents(&motion, 1, SDL_GETEVENT, SDL_MOUSEMOTION, SDL_MOUSEMOTION));
        // A change the world reports, from another thread.
        std::thread world([&schedule] { schedule.changed(); });
        // The report may arrive before the wait begins or during it, and must end it either way.
        // The check must not return early: leaving while the thread is still joinable would end
        // the whole program.
        EXPECT_TRUE(schedule.waitForNextFrame(aMinute));
        world.join();
        // A reported change travels through SDL's queue and owes frames only once it is taken from
        // there. Dropping it therefore leaves nothing due, and the next wait runs to its end.
        dropQueuedEvents();
        EXPECT_FALSE(schedule.waitForNextFrame(std::chrono::milliseconds(10)));
        // Every frame drawn: each is due, nothing queued.
        schedule.drawEveryFrame(true);
        EXPECT_TRUE(schedule.waitForNextFrame(aMinute));
    }
}

TEST(VirtualPadPlay, ThePadPlaysUntilTheFrameOfItsLastStep) {
    const SdlEvents sdl;
    // Made after SDL has started and so destroyed before it stops. The pad is told of each frame
    // in rising order; it counts as playing up to frame 4, and the step of frame 5, its last, ends
    // that.
    VirtualPad pad(parsePadSteps("1 0 0\n3 1 0\n5 0 0\n"));
    for (long frame = 1; frame <= 7; ++frame) {
        pad.beforeFrame(frame);
        EXPECT_EQ(frame < 5, pad.playing()) << frame;
    }
}

// Every record's first line.
constexpr std::string_view recordHeader =
    "# a session recorded by varnix-preview; varnix-sim replays it\n";

// A recording into session.script of a fresh folder.
class PreviewRecorder : public ::testing::Test {
protected:
    // The record as the file holds it now.
    std::string recorded() const { return readFile(file).value_or("(no file)"); }

    // The folder must be declared before the file, whose path is built from it: members are
    // initialised in the order of their declaration.
    const HostFolder folder;
    const std::filesystem::path file = folder.path() / "session.script";
};

TEST_F(PreviewRecorder, ARecordReadsBackAsTheSameCommands) {
    ControllerInput input;
    // Values such as 0.1 have no exact binary form. They only come back equal if the record writes
    // enough digits to find the same float again.
    input.horizontal = 0.1F;
    input.vertical = -16384.0F / 32767;
    input.fold = 1;
    {
        Recorder recorder(file, {});
        recorder.input(input);
        recorder.mouse(12.5F, 40, true);
        // Dear ImGui uses this lowest float for a mouse that is nowhere. The record writes it as
        // -1 -1, which is what the third command is checked against.
        recorder.mouse(-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                       false);
        // A console line goes into the record as it stands, with its quotes and semicolon. It must
        // read back as one command, not be split at the semicolon, hence four commands in all.
        recorder.record(hostsim::sim::ConsoleLine{"varnixScale \"2 3\"; openmenu varnix"});
        recorder.finish();
    }
    const std::vector<hostsim::Command> commands =
        hostsim::parseScript(readFile(file).value_or(""));
    ASSERT_EQ(4U, commands.size());
    using hostsim::Action;
    namespace sim = hostsim::sim;
    // Exactly the floats, so a replay delivers what the live frame did.
    EXPECT_EQ(Action(sim::Input{input.horizontal, input.vertical, input.fold}), commands[0].action);
    EXPECT_EQ(Action(sim::Mouse{12.5F, 40, true}), commands[1].action);
    EXPECT_EQ(Action(sim::Mouse{-1, -1, false}), commands[2].action);
    EXPECT_EQ(Action(sim::ConsoleLine{"varnixScale \"2 3\"; openmenu varnix"}), commands[3].action);
}

// A live frame's input and mouse before anything moves: the stick centred and the mouse up at
// (5, 5), and the lines they are recorded as.
void recordAtRest(Recorder& recorder) {
    // A default input has the stick centred and no fold. Calling this twice in a row records the
    // two lines once, because the second call brings nothing new.
    recorder.input(ControllerInput{});
    recorder.mouse(5, 5, false);
}
const std::string atRest = "sim.input 0 0 0\n"
                           "sim.mouse 5 5 up\n";

TEST_F(PreviewRecorder, InputAndMouseOnlyWhenChangedAndControlsAfterTheirFrame) {
    {
        Recorder recorder(file, {});
        recordAtRest(recorder);
        // A control used while a frame is being drawn takes effect only after it. Its line is held
        // back until frame() has written that frame, so sim.threshold stands after the first
        // sim.frame.
        recorder.afterFrame(hostsim::sim::Threshold{0.7F});
        recorder.frame();
        recordAtRest(recorder);
        recorder.frame();
        ControllerInput input;
        input.horizontal = 1;
        recorder.input(input);
        recorder.mouse(6, 5, true);
        // This goes into the record at once, before the next sim.frame, in contrast to what is
        // handed to afterFrame.
        recorder.record(hostsim::sim::Settings{true});
        recorder.frame();
        recorder.finish();
    }
    EXPECT_EQ(std::string(recordHeader) + atRest +
                  "sim.frame\n"
                  "sim.threshold 0.7\n"
                  "sim.frame\n"
                  "sim.input 1 0 0\n"
                  "sim.mouse 6 5 down\n"
                  "sim.settings on\n"
                  "sim.frame\n",
              recorded());
    // A file that cannot be created is reported when the recorder is made, before the session
    // starts, and not after everything has been played.
    EXPECT_THROW(Recorder(folder.path() / "missing" / "session.script", {}), std::runtime_error);
}

// The recorder compares live input with the last state written, whoever wrote it. After the
// script's "1 0 0" a centred stick is a change and gets its line, although the last live input was
// the same.
TEST_F(PreviewRecorder, AfterAPlayedScriptTheFirstLiveChangeIsWritten) {
    {
        Recorder recorder(file, {});
        recordAtRest(recorder);
        recorder.frame();
        // The script moves both; the live frames after it are back where they were before.
        recorder.record(hostsim::sim::Input{1, 0, 0});
        recorder.record(hostsim::sim::Mouse{7, 7, true});
        // Without a button state the button stays as it was, here down. The live mouse at (8, 8)
        // with the button down is therefore no change and writes nothing.
        recorder.record(hostsim::sim::Mouse{8, 8, std::nullopt});
        recorder.record(hostsim::sim::Frame{});
        recorder.input(ControllerInput{});
        recorder.mouse(8, 8, true);
        recorder.frame();
        recorder.mouse(5, 5, false);
        recorder.frame();
        recorder.finish();
    }
    EXPECT_EQ(std::string(recordHeader) + atRest +
                  "sim.frame\n"
                  "sim.input 1 0 0\n"
                  "sim.mouse 7 7 down\n"
                  "sim.mouse 8 8\n"
                  "sim.frame\n"
                  "sim.input 0 0 0\n"
                  "sim.frame\n"
                  "sim.mouse 5 5 up\n"
                  "sim.frame\n",
              recorded());
}

// The files of a folder whose names start with `prefix`.
std::vector<std::filesystem::path> filesStarting(const std::filesystem::path& folder,
                                                 const std::string& prefix) {
    std::vector<std::filesystem::path> found;
    // A folder's entries come in no fixed order, so callers should rely only on how many there
    // are, or on the only one.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(prefix)) {
            found.push_back(entry.path());
        }
    }
    return found;
}

TEST_F(PreviewRecorder, TheRecordReplacesTheFileOnlyAtTheEndAndLeavesNoTemporary) {
    const std::string old = "sim.load\nsim.frame\n";
    const std::string header(recordHeader);
    // The stream is a temporary that closes at the end of the statement, so the old text is on
    // disk before a recorder is opened on the same path.
    std::ofstream(file, std::ios::binary) << old;
    {
        Recorder recorder(file, {});
        recorder.record(hostsim::sim::Settings{true});
        // Meanwhile the file is the old one, and what is recorded so far is written through
        // beside it, where a session that ends abruptly leaves it.
        EXPECT_EQ(old, readFile(file).value_or("(no file)"));
        // The dot at the end of the prefix leaves out session.script itself and finds only names
        // that go on after it.
        const std::vector<std::filesystem::path> temporaries =
            filesStarting(folder.path(), "session.script.");
        ASSERT_EQ(1U, temporaries.size());
        EXPECT_EQ(header + "sim.settings on\n", readFile(temporaries[0]).value_or(""));
        recorder.finish();
    }
    EXPECT_EQ(header + "sim.settings on\n", readFile(file).value_or("(no file)"));
    EXPECT_THAT(filesStarting(folder.path(), "session.script."), ::testing::IsEmpty());

    // A session that fails before its end leaves the file as it was, and nothing beside it.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << old;
    {
        Recorder recorder(file, {});
        // Here finish() is deliberately not called. Leaving the block without it is how a failed
        // session ends, and the destructor then removes the temporary file.
        recorder.record(hostsim::sim::Frame{});
    }
    EXPECT_EQ(old, readFile(file).value_or("(no file)"));
    EXPECT_THAT(filesStarting(folder.path(), "session.script."), ::testing::IsEmpty());

    // Through a link the file it names is replaced, and the link stays.
    const std::filesystem::path link = folder.path() / "latest.script";
    std::filesystem::create_symlink(file, link);
    {
        Recorder recorder(link, {});
        recorder.record(hostsim::sim::Settings{false});
        recorder.finish();
    }
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(header + "sim.settings off\n", readFile(file).value_or("(no file)"));
    // The whole folder is compared, so a temporary left under any name would show. The cfg entry
    // comes with the host folder, not from the recorder.
    EXPECT_THAT(entryNames(folder.path()),
                ::testing::ElementsAre("cfg", "latest.script", "session.script"));
}

TEST_F(PreviewRecorder, EveryLoadIsFollowedByTheSettingsItLoaded) {
    std::string scale = "\"1.0\"";
    {
        // The recorder asks for the settings at each load instead of keeping those of the first.
        // The text is captured by reference, so the change to 2.5 below shows up after the second
        // load.
        Recorder recorder(file, [&scale] {
            return std::vector<hostsim::sim::ConsoleLine>{{"varnixWinYPos \"540\""},
                                                          {"varnixScale " + scale}};
        });
        recorder.record(hostsim::sim::Load{});
        recorder.frame();
        recorder.record(hostsim::sim::Unload{});
        scale = "\"2.5\"";
        // Handed in before the frame but written after it, and the settings stay right behind
        // their load. An unload brings no settings with it.
        recorder.afterFrame(hostsim::sim::Load{});
        recorder.frame();
        recorder.finish();
    }
    EXPECT_EQ("# a session recorded by varnix-preview; varnix-sim replays it\n"
              "sim.load\n"
              "varnixWinYPos \"540\"\n"
              "varnixScale \"1.0\"\n"
              "sim.frame\n"
              "sim.unload\n"
              "sim.frame\n"
              "sim.load\n"
              "varnixWinYPos \"540\"\n"
              "varnixScale \"2.5\"\n",
              recorded());
}

TEST_F(PreviewRecorder, ARecordNeverReplacesThePlayedScriptNorWithoutForceAFileThatExists) {
    const std::filesystem::path script = folder.path() / "rec.txt";
    std::ofstream(script, std::ios::binary) << "sim.load\nsim.frame\n";
    // A hard link is the same file under a second name, which comparing paths cannot reveal. Only
    // the identity of the file itself tells that recording here would destroy the script.
    std::filesystem::create_hard_link(script, folder.path() / "second-name.txt");
    // The target is relative and so is looked up from the folder that holds the link, not from
    // where the test runs.
    std::filesystem::create_symlink("rec.txt", folder.path() / "link.txt");
    std::filesystem::create_directory(folder.path() / "folder");
    // A pipe has to be told apart before it is opened, because opening one for writing may block
    // until somebody reads from it.
    ASSERT_EQ(0, ::mkfifo((folder.path() / "pipe").c_str(), 0600));
    const std::optional<FileIdentity> played = fileIdentity(script);
    ASSERT_TRUE(played);

    // Standard input's file, as `varnix-preview - < rec.txt` has it.
    const int descriptor = ::open(script.c_str(), O_RDONLY);
    ASSERT_GE(descriptor, 0);
    // A script read from standard input has no path to look up, so its identity is taken from the
    // open descriptor and must equal the one found by name.
    const std::optional<FileIdentity> fromInput = descriptorIdentity(descriptor);
    ::close(descriptor);
    EXPECT_EQ(played, fromInput);

    const std::string beingPlayed = " is the script being played";
    const auto in = [this](const char* name) {
        return folder.path() / name;
    };
    // Force allows overwriting an existing file but does not lift the ban on the script being
    // played, under whichever of its names. Without a played script the identity is empty, and a
    // link to a regular file is then accepted with force. Folders and pipes are refused even so.
    const struct {
        std::filesystem::path file;
        bool force;
        std::optional<FileIdentity> script;
        std::string scriptName;
        std::string refusal; // empty: taken
    } cases[] = {
        {in("new.txt"), false, played, "rec.txt", ""},
        {script, false, played, "rec.txt", script.string() + beingPlayed + " (rec.txt)"},
        {script, true, played, "rec.txt", script.string() + beingPlayed},
        {folder.path() / "." / "rec.txt", true, played, "rec.txt", beingPlayed},
        {folder.path() / "folder" / ".." / "rec.txt", true, played, "rec.txt", beingPlayed},
        {in("second-name.txt"), true, played, "rec.txt", beingPlayed},
        {in("link.txt"), true, played, "rec.txt", beingPlayed},
        {script, true, fromInput, "-", beingPlayed + " (read from standard input)"},
        {script, false, std::nullopt, "",
         "--record " + script.string() + ": the file exists; --force overwrites it"},
        {script, true, std::nullopt, "", ""},
        {in("link.txt"), true, std::nullopt, "", ""},
        {in("folder"), true, std::nullopt, "",
         "--record " + in("folder").string() + " is a folder"},
        {in("pipe"), true, std::nullopt, "",
         "--record " + in("pipe").string() + " is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string() + (c.force ? " --force " : " ") + c.scriptName);
        try {
            checkRecordTarget({c.file, c.force, c.script, c.scriptName});
            // Reached only when the target was accepted, which is right for rows with an empty
            // refusal.
            EXPECT_EQ("", c.refusal) << "taken";
        } catch (const RecordRefused& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.refusal));
            // Needed beside the check above: an empty text is part of every message, so an
            // unexpected refusal would pass that one unnoticed.
            EXPECT_NE("", c.refusal) << error.what();
        }
    }
}

TEST(PreviewPlayback, OneScriptFrameADisplayedFrameWithPauseAndSingleStepThenTheEnd) {
    const HostFolder folder;
    hostsim::PluginHost host(folder.path());
    hostsim::HostUi ui(host);
    std::ostringstream out;
    // Three parts end in a frame, and a last command follows without one. The match state differs
    // after each part, so it shows how far the script has run.
    const std::string script = "sim.match online\nsim.frame\n"
                               "sim.match ended\nsim.frame\n"
                               "sim.match none\nsim.frame\n"
                               "sim.match offline\n";
    const std::filesystem::path record = folder.path() / "played.script";
    {
        // Declared before the playback, which is given a pointer to it, and so destroyed after it.
        Recorder recorder(record, {});
        Playback playback(hostsim::parseScript(script), "s.script", host, ui,
                          folder.path() / "no-plugin", folder.path() / "out", out, &recorder,
                          [&ui](const ScriptPointer&) { ui.frame(); });
        const auto match = [&host] {
            return host.world().match();
        };

        // One call runs the commands up to and including the next sim.frame, and true means that a
        // frame was drawn.
        EXPECT_TRUE(playback.playFrame());
        EXPECT_EQ(hostsim::MatchState::Online, match());
        playback.togglePause();
        EXPECT_FALSE(playback.playFrame()) << "a paused script runs nothing";
        EXPECT_EQ(hostsim::MatchState::Online, match());
        EXPECT_THAT(playback.status(), HasSubstr("line 3, paused"));
        // A step permits a single frame and leaves the script paused, which is why the second call
        // after it runs nothing.
        playback.step();
        EXPECT_TRUE(playback.playFrame());
        EXPECT_EQ(hostsim::MatchState::Ended, match());
        EXPECT_FALSE(playback.playFrame()) << "one step plays one frame";
        playback.togglePause();
        EXPECT_TRUE(playback.playFrame());
        EXPECT_EQ(hostsim::MatchState::None, match());
        EXPECT_TRUE(playback.playing());
        // The rest runs without a frame; the session goes on interactively.
        EXPECT_FALSE(playback.playFrame());
        EXPECT_EQ(hostsim::MatchState::Offline, match());
        EXPECT_FALSE(playback.playing());
        EXPECT_EQ("the script has ended", playback.status());
        recorder.finish();
    }
    // The commands are recorded as they are played. Pausing and stepping leave no trace, so the
    // record equals the script below its header.
    EXPECT_EQ(std::string(recordHeader) + script, readFile(record).value_or("(no file)"));
}

TEST(PreviewPlayback, ACommandThatFailsIsNamedByItsScriptAndLine) {
    const HostFolder folder;
    hostsim::PluginHost host(folder.path());
    hostsim::HostUi ui(host);
    std::ostringstream out;
    Playback playback(hostsim::parseScript("sim.frame\n# no plugin is loaded yet\nsim.unload\n"
                                           "sim.frame\n"),
                      "session.script", host, ui, folder.path() / "no-plugin",
                      folder.path() / "out", out, nullptr, [](const ScriptPointer&) {});
    EXPECT_TRUE(playback.playFrame());
    try {
        // The first call stopped at its sim.frame, so the failing command runs only here. The
        // exception reaches the caller instead of being swallowed by the playback.
        playback.playFrame();
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ("session.script:3: no plugin is loaded", error.what());
    }
}

TEST(PreviewPlayback, EachFrameIsDrawnWithTheScriptsPointer) {
    const HostFolder folder;
    hostsim::PluginHost host(folder.path());
    hostsim::HostUi ui(host);
    std::ostringstream out;
    std::vector<std::string> pointers;
    // Before the script first moves the mouse the pointer is off the display, at -1 -1 with the
    // button up. "7 8" names no button state and keeps the button down from the line before.
    Playback playback(hostsim::parseScript("sim.frame\n"
                                           "sim.mouse 5 6 down\nsim.frame\n"
                                           "sim.mouse 7 8\nsim.frame\n"
                                           "sim.mouse -1 -1 up\nsim.frame\n"),
                      "s.script", host, ui, folder.path() / "no-plugin", folder.path() / "out", out,
                      nullptr, [&pointers](const ScriptPointer& pointer) {
                          std::ostringstream text;
                          text << pointer.x << ' ' << pointer.y << ' ' << pointer.leftDown;
                          pointers.push_back(text.str());
                      });
    while (playback.playing()) {
        playback.playFrame();
    }
    EXPECT_THAT(pointers, ::testing::ElementsAre("-1 -1 0", "5 6 1", "7 8 1", "-1 -1 0"));
}

} // namespace

// The host's controls on a headless frame: keys as the window gives them, text and arrows as
// Dear ImGui reads them.
class HostControlsTest : public ::testing::Test {
protected:
    // The members are already built when this body runs, so the host's UI can be given the
    // controls to draw in each of its frames.
    HostControlsTest() {
        ui.setHostWindows([this] { controls.draw(); });
    }

    // Only the key's symbol is set, and no release is sent. This goes to the controls directly,
    // while tap() goes through the UI's own key state.
    void press(SDL_Keycode key) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = key;
        controls.handleEvent(event);
    }
    // A command entered in a frame runs after it, so its output can be drawn only in the next one.
    // That is why two frames are the default.
    void frames(int count = 2) {
        for (int i = 0; i < count; ++i) {
            ui.frame();
            controls.runAfterFrame();
        }
    }
    // The release needs a frame of its own. Without it a second tap of the same key would look
    // like one long press.
    void tap(hostsim::Key key) {
        ui.setKey(key, true);
        frames(1);
        ui.setKey(key, false);
        frames(1);
    }
    // The text gets a frame to arrive in the input line before Return is pressed; otherwise Return
    // would enter a line that does not hold it yet.
    void enter(const char* line) {
        ui.typeText(line);
        frames(1);
        press(SDLK_RETURN);
        frames();
    }

    // The order of these members matters: the host needs the folder, the UI needs the host, and
    // the controls hold on to nearly all the others. They are built from top to bottom and
    // destroyed in reverse.
    HostFolder folder;
    hostsim::PluginHost host{folder.path()};
    hostsim::HostUi ui{host};
    InputSource input;
    std::ostringstream out;
    HostControls controls{
        host, ui, input, nullptr, folder.path() / "no-plugin", folder.path() / "out", out};
};

TEST_F(HostControlsTest, UpAndDownRecallTheLinesEnteredBefore) {
    // Opens the console, whose input line then takes what is typed without a click.
    press(SDLK_F6);
    frames();
    enter("sim.match ended");
    enter("sim.match online");
    ASSERT_EQ(hostsim::MatchState::Online, host.world().match());
    // Up twice: the first line; Down once: the second again.
    tap(hostsim::Key::Up);
    tap(hostsim::Key::Up);
    press(SDLK_RETURN);
    frames();
    EXPECT_EQ(hostsim::MatchState::Ended, host.world().match());
    // Now ended, online, ended: up to the first and down to the second.
    tap(hostsim::Key::Up);
    tap(hostsim::Key::Up);
    tap(hostsim::Key::Up);
    // The fourth Up finds no older line and stays at the first. If it wrapped round or cleared the
    // line, the Down after it would not reach "sim.match online".
    tap(hostsim::Key::Up);
    tap(hostsim::Key::Down);
    press(SDLK_RETURN);
    frames();
    EXPECT_EQ(hostsim::MatchState::Online, host.world().match());
}

TEST_F(HostControlsTest, TheOutputFollowsNewLinesOnlyWhileAtTheBottom) {
    press(SDLK_F6);
    // Forty errors are more than the output area can show, so there is something to scroll back
    // through.
    for (int line = 0; line < 40; ++line) {
        host.runConsoleLine("unknownCommand" + std::to_string(line));
    }
    frames();
    // The console's output at the bottom left of the 1920x1080 display, less its scroll bar.
    const hostsim::PixelRect output{20, 900, 1000, 130};
    const hostsim::Image atBottom = hostsim::crop(ui.picture(), output);
    ui.setMouse(400, 950, false);
    // Dear ImGui sends the wheel to the window under the mouse, so a frame has to see the new
    // position before the wheel turns.
    frames(1);
    // A positive wheel scrolls towards older lines. It lasts for one frame only, as Dear ImGui
    // clears it when the frame ends.
    ImGui::GetIO().MouseWheel = 5;
    frames();
    const hostsim::Image scrolledBack = hostsim::crop(ui.picture(), output);
    EXPECT_FALSE(atBottom.rgba == scrolledBack.rgba) << "the output did not scroll";
    host.runConsoleLine("oneMoreUnknownCommand");
    frames();
    EXPECT_TRUE(scrolledBack.rgba == hostsim::crop(ui.picture(), output).rgba)
        << "a new line took the output back to the bottom";
    // Back at the bottom, it follows again.
    ImGui::GetIO().MouseWheel = -100;
    // The turn of -100 is far more than is needed and is stopped at the last line, so the exact
    // distance does not matter.
    frames();
    const hostsim::Image bottomAgain = hostsim::crop(ui.picture(), output);
    host.runConsoleLine("theLastUnknownCommand");
    frames();
    // The pictures must differ this time: at the bottom a new line pushes the older ones up.
    EXPECT_FALSE(bottomAgain.rgba == hostsim::crop(ui.picture(), output).rgba);
}

TEST_F(HostControlsTest, ScrolledBackTheOutputStaysPutAsTheOldestLinesGo) {
    press(SDLK_F6);
    // Ten lines more than are kept, so the store is full and each further line pushes out the
    // oldest.
    for (std::size_t line = 0; line < HostControls::consoleLinesKept + 10; ++line) {
        host.runConsoleLine("unknownCommand" + std::to_string(line));
    }
    frames();
    const hostsim::PixelRect output{20, 900, 1000, 130};
    ui.setMouse(400, 950, false);
    frames(1);
    ImGui::GetIO().MouseWheel = 5;
    frames();
    const hostsim::Image scrolledBack = hostsim::crop(ui.picture(), output);
    // Each drops the oldest line, which the view is far below.
    for (const char* line : {"oneMore", "andAnother", "andTheLast"}) {
        host.runConsoleLine(line);
    }
    // Checked first, since the picture says something about dropped lines only if the store really
    // was at its limit.
    ASSERT_EQ(HostControls::consoleLinesKept, controls.output().size());
    frames();
    // The three lines went in before a single frame was drawn. The scroll position has to make up
    // for the height of all three at once, or the view would slip by that much.
    EXPECT_TRUE(scrolledBack.rgba == hostsim::crop(ui.picture(), output).rgba)
        << "the lines in view moved as the oldest went";
}

TEST_F(HostControlsTest, AMistypedVariableGetsASuggestionAfterItsErrorAndHelpListsTheVariables) {
    // The host starts without variables, so two are registered for the suggestions and the help to
    // find, in the order the help must list them.
    for (const char* name : {"varnixWinXPos", "varnixScale"}) {
        host.world().cvarManager()->registerCvar(name, "1.0", "", true, false, 0, false, 0, true);
    }
    press(SDLK_F6);
    frames();
    // Three commands in one line, each failing on its own. The error quotes the command with its
    // value, while the suggestion looks at its first word only and follows directly after its
    // error. "bogus" is near no name and gets none.
    enter("varnixscale 2; bogus; varnixWinXPoss 3");
    EXPECT_THAT(controls.output(),
                ::testing::ElementsAre(
                    "> varnixscale 2; bogus; varnixWinXPoss 3", "unknown command \"varnixscale 2\"",
                    "did you mean varnixScale?", "unknown command \"bogus\"",
                    "unknown command \"varnixWinXPoss 3\"", "did you mean varnixWinXPos?"));
    // A line that did nothing changes nothing.
    EXPECT_EQ("1.0", host.world().variableText("varnixScale"));
    for (const char* line : {"help", " ? "}) {
        SCOPED_TRACE(line);
        // Emptied before each round, so that the text of an earlier help cannot satisfy the check.
        out.str({});
        enter(line);
        EXPECT_THAT(out.str(),
                    ::testing::EndsWith("Variables:\n  varnixWinXPos \"1.0\"\n  varnixScale "
                                        "\"1.0\"\n"));
        // The help goes to the output stream and to the console's own lines, and both must end
        // with the last variable.
        EXPECT_EQ("  varnixScale \"1.0\"", controls.output().back());
    }
}

TEST_F(HostControlsTest, TheGameWindowFitsASmallDisplayAndF3HidesAndShowsIt) {
    // Much smaller than the display the window is otherwise laid out for, so it has to shrink to
    // stay within it.
    ui.setDisplaySize(200, 150);
    frames();
    // The Game window's title bar spans the display less its margins.
    const hostsim::Rgba backdrop{40, 40, 40, 255};
    const hostsim::Image shown = ui.picture();
    for (const int x : {12, 100, 188}) {
        EXPECT_NE(backdrop, shown.pixel(x, 15)) << x;
    }
    // A point in the right margin, beyond the title bar, still shows the backdrop: the window ends
    // before the display does.
    EXPECT_EQ(backdrop, shown.pixel(195, 15));
    press(SDLK_F3);
    frames();
    EXPECT_EQ(backdrop, ui.picture().pixel(100, 15));
    press(SDLK_F3);
    frames();
    EXPECT_NE(backdrop, ui.picture().pixel(100, 15));
}

TEST_F(HostControlsTest, ALongPathIsShortenedInItsMiddle) {
    // Measuring text needs a current font, which Dear ImGui has only once a frame has begun.
    frames(1);
    const std::string path = "/home/player/.local/share/varnix/a-folder-with-a-long-name/host";
    EXPECT_EQ(path, shortenedPath(path, 10000));
    for (const float width : {300.0F, 150.0F, 60.0F}) {
        SCOPED_TRACE(width);
        const std::string shown = shortenedPath(path, width);
        // The dots count towards the width too, so the beginning and the end kept from the path
        // must leave room for them.
        EXPECT_LE(ImGui::CalcTextSize(shown.c_str()).x, width);
        const std::size_t gap = shown.find("...");
        ASSERT_NE(std::string::npos, gap) << shown;
        EXPECT_TRUE(path.starts_with(shown.substr(0, gap))) << shown;
        EXPECT_TRUE(path.ends_with(shown.substr(gap + 3))) << shown;
        // The end may be as long as the beginning or one character longer. The sizes are unsigned,
        // so an end shorter than the beginning wraps round to a huge number and fails as well.
        EXPECT_LE(shown.substr(gap + 3).size() - gap, 1U) << "not in the middle: " << shown;
    }
}
