/*
 * Checks varnix-sim from outside, as a built program started through the shell, by its exit code,
 * its two output streams and the files it leaves. The fixture gives each test a folder of its own;
 * run and runAlone put a command line together, send the output to files there and hand it back as
 * a Result. run names a host folder and an output folder that outlast the run, so that later runs
 * in a test see what earlier ones stored, while runAlone passes the test's own words and points
 * TMPDIR into the folder. Pictures are decoded with hostsim's PNG and GIF readers and compared by
 * pixel.
 */
#include "BuiltFiles.h"
#include "TestFiles.h"
#include "render/Gif.h"
#include "render/Png.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;

const std::string simPath = besideThisProgram(VARNIX_SIM_FILE).string();

struct Result {
    // -1 when the wait status tells of something other than an exit; real exit codes go from 0 to
    // 255, so it can't be taken for one.
    int exitCode;
    std::string out;
    std::string err;
};

// A file that readFile has no value for comes back as empty text, so a check of its content fails
// as a plain mismatch. Where the difference between a missing file and an empty one matters, this
// can't tell it.
std::string slurp(const std::filesystem::path& path) {
    return readFile(path).value_or("");
}

// The folder holds host/cfg, test.script, stdout and stderr, and, once a run or test makes them,
// out and tmp. Each run overwrites the script and the two output files, so a Result carries copies
// of the text, but host stays as the last run left it.
class SimTest : public ::testing::Test {
protected:
    // The process id keeps test programs that run at the same time apart, and the test's name
    // keeps the tests of one program apart. GoogleTest sets the current test before it makes the
    // fixture, so the name is there to read.
    SimTest()
        : folder(std::filesystem::temp_directory_path() /
                 ("varnix-sim-test-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        // Process ids come round again, so a folder of this name may be left from a run that was
        // cut short; its settings would change what the test sees.
        std::filesystem::remove_all(folder);
        // The out folder isn't made here: varnix-sim has to make it when it writes its first
        // frame.
        std::filesystem::create_directories(folder / "host" / "cfg");
    }
    ~SimTest() override {
        // With an error code remove_all reports a failure instead of throwing, and an exception
        // leaving a destructor would end the whole test program.
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    // Runs varnix-sim on the script with the given extra options, through `runner` (such as
    // setpriv) when one is given.
    Result run(const std::string& script, const std::string& options = "",
               const std::string& runner = "") {
        const std::filesystem::path scriptFile = folder / "test.script";
        // The stream is a temporary, closed at the end of this statement, so the script is
        // complete on disk before the command starts.
        std::ofstream(scriptFile, std::ios::binary) << script;
        // The options and the runner go in unquoted, so that each may hold several words; a runner
        // must end with a space, as the program's path follows it directly. The shell opens the
        // stdout and stderr files before it starts the runner, so a run as another user needs no
        // right to write in the folder.
        const std::string command =
            runner + simPath + " --host-dir '" + (folder / "host").string() + "' --out '" +
            (folder / "out").string() + "' " + options + " '" + scriptFile.string() + "' >'" +
            (folder / "stdout").string() + "' 2>'" + (folder / "stderr").string() + "'";
        const int status = std::system(command.c_str());
        // std::system gives a wait status, not an exit code: an exit with 2 has to be taken out of
        // it with WEXITSTATUS.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(folder / "stdout"),
                slurp(folder / "stderr")};
    }

    // Runs varnix-sim with these arguments only (shell words, quoted where they need it) and a
    // temporary folder of the test's own, so that what a run leaves there can be counted. Its
    // standard input is `input`, a shell redirection such as "< FILE", or nothing.
    Result runAlone(const std::string& arguments, const std::string& input = "</dev/null") {
        // Made again on every call, since a test may have removed it, and made even if the run
        // puts nothing there, so that hostFoldersLeft has a folder to list.
        std::filesystem::create_directories(temporaryFolder());
        // The assignment before the program sets TMPDIR for this one command and leaves the test
        // program's own environment alone. The shell splits the arguments and carries out the
        // redirection in input.
        const std::string command = "TMPDIR='" + temporaryFolder().string() + "' " + simPath + " " +
                                    arguments + " " + input + " >'" + (folder / "stdout").string() +
                                    "' 2>'" + (folder / "stderr").string() + "'";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(folder / "stdout"),
                slurp(folder / "stderr")};
    }

    // The script file that run writes, written for runAlone; quoted as a shell word.
    std::string scriptWord(const std::string& script) {
        // The same file that run writes, so a test that mixes the two has one script at a time.
        std::ofstream(folder / "test.script", std::ios::binary) << script;
        return "'" + (folder / "test.script").string() + "'";
    }

    // runAlone names no output folder by itself, so tests that write frames add this, or the
    // frames would go wherever the program puts them by default.
    std::string outOption() const { return "--out '" + (folder / "out").string() + "'"; }

    std::filesystem::path temporaryFolder() const { return folder / "tmp"; }

    // The temporary host folders varnix-sim left in the test's temporary folder.
    std::vector<std::string> hostFoldersLeft() const {
        // Needs an earlier runAlone: listing a folder that isn't there throws. Other entries are
        // passed over, and the names come in no set order, so tests look at the count before they
        // take one.
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(temporaryFolder())) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("varnix-host-")) {
                left.push_back(name);
            }
        }
        return left;
    }

    std::filesystem::path folder;
};

TEST_F(SimTest, TheBoxCentreShowsTheRedTintThenTheGreenOneOverTheBackdrop) {
    // Neither 0.3 nor 0.25 is above the threshold of 0.5, but their sum, 0.55, is, and the second
    // named frame is the one expected in green. The first sim.frame has no name, and the output
    // checked below has no line for it.
    const Result result = run("sim.display 800 600\n"
                              "sim.load\n"
                              "varnixWinXPos 400\n"
                              "varnixWinYPos 300\n"
                              "sim.threshold 0.5\n"
                              "sim.frame\n"
                              "sim.input 0.3 0 0\n"
                              "sim.frame inside\n"
                              "sim.input 0.3 0.25 0\n"
                              "sim.frame outside\n");
    ASSERT_EQ(0, result.exitCode) << result.err;
    EXPECT_EQ("wrote " + (folder / "out" / "inside.png").string() + "\nwrote " +
                  (folder / "out" / "outside.png").string() + "\n",
              result.out);
    // The tint's alpha 0.1 over the default backdrop of 40 40 40.
    const hostsim::Image inside = hostsim::readPng(folder / "out" / "inside.png");
    // The size is asserted before pixels are read, so that 400, 300 is known to be inside the
    // picture and at its centre.
    ASSERT_EQ(800, inside.width);
    ASSERT_EQ(600, inside.height);
    const hostsim::Rgba red = inside.pixel(400, 300);
    // A tint of full red at alpha 0.1 gives 0.1 * 255 + 0.9 * 40 = 25.5 + 36 = 61.5, and the
    // channels without tint keep 0.9 * 40 = 36. The margin of 1.5 leaves room for rounding to
    // whole values.
    EXPECT_NEAR(61.5, red.r, 1.5);
    EXPECT_NEAR(36, red.g, 1.5);
    EXPECT_NEAR(36, red.b, 1.5);
    const hostsim::Rgba green = hostsim::readPng(folder / "out" / "outside.png").pixel(400, 300);
    EXPECT_NEAR(36, green.r, 1.5);
    EXPECT_NEAR(61.5, green.g, 1.5);
    EXPECT_NEAR(36, green.b, 1.5);
    // Far from the overlay only the backdrop shows.
    EXPECT_EQ((hostsim::Rgba{40, 40, 40, 255}), inside.pixel(50, 50));
}

TEST_F(SimTest, TheDemoWritesItsFramesTheSheetAndAnAnimationThatKeepsTheTintsExactly) {
    const std::string& sim = simPath;
    const std::string outDir = (folder / "out").string();
    // The raw wait status is compared here: 0 means an exit with code 0, so neither a failure nor
    // a signal passes.
    ASSERT_EQ(0,
              std::system((sim + " --print-demo >'" + (folder / "demo").string() + "'").c_str()));
    // On a temporary host folder, as a player runs it, which is gone when the demo ends.
    const Result demo = runAlone("--out '" + outDir + "'");
    ASSERT_EQ(0, demo.exitCode) << demo.err;
    EXPECT_THAT(demo.out, ::testing::StartsWith("wrote " + outDir + "/"));
    EXPECT_THAT(demo.out, HasSubstr("wrote " + outDir + "/varnix-demo.png\n" + "wrote " + outDir +
                                    "/varnix-demo.gif\n"));
    EXPECT_THAT(hostFoldersLeft(), ::testing::IsEmpty());

    // The demo it prints sets up the display that the crops below are taken on.
    EXPECT_THAT(slurp(folder / "demo"),
                ::testing::StartsWith("# varnix-sim's built-in demo: a match on a 1920x1080 "
                                      "display.\nsim.display 1920 1080\nsim.match offline\n"
                                      "sim.load\nvarnixWinXPos 960\nvarnixWinYPos 540\n"));

    // The animation: the demo's 42 frames after its last named one.
    const std::vector<hostsim::Image> frames = hostsim::readGif(folder / "out" / "varnix-demo.gif");
    // An assertion, not an expectation, because front and back below are undefined on an empty
    // vector.
    ASSERT_EQ(42u, frames.size());
    for (const hostsim::Image& frame : frames) {
        ASSERT_EQ(360, frame.width);
        ASSERT_EQ(360, frame.height);
    }
    // A tint-only pixel just inside the box's top-left corner, in the named frames at 1080 lines
    // (box half side 54 around 960, 540) and in the animation's crop around the same centre.
    const auto tintOf = [this](const char* frame) {
        // 51 is 3 pixels less than the half side of 54, which puts the point inside the box at its
        // corner, away from what is drawn nearer the middle.
        return hostsim::readPng(folder / "out" / frame).pixel(960 - 51, 540 - 51);
    };
    // The crop is 360 pixels wide, so its centre is 180 where the full frame's is 960, and the
    // same offset of 51 meets the same spot. The colours must be equal, with no margin, though a
    // GIF frame has a palette of at most 256 colours.
    EXPECT_EQ(tintOf("02-inside.png"), frames.front().pixel(180 - 51, 180 - 51));
    const hostsim::Rgba green = tintOf("04-past.png");
    // Any frame will do: the test asks that the green appears in the animation, not when.
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [&green](const hostsim::Image& frame) {
        return frame.pixel(180 - 51, 180 - 51) == green;
    }));
    // The last frame: recoloured, its tint at alpha 0.3, at 1.6 times the size (half side 86.4).
    EXPECT_EQ(tintOf("10-recoloured.png"), frames.back().pixel(180 - 83, 180 - 83));
}

TEST_F(SimTest, PrintAndCfgShowWhatTheHostHolds) {
    // sim.cfg comes before any change, so it must find no file: loading alone stores nothing. A
    // variable's name without a value prints it, and a semicolon parts two commands on one line,
    // which is why that line gives two lines of output.
    const Result result = run("sim.load\n"
                              "sim.print varnixScale\n"
                              "sim.cfg\n"
                              "varnixScale 2.5\n"
                              "sim.print varnixScale\n"
                              "varnixScale; varnixShowNums\n"
                              "sim.trace on\n"
                              "sim.input 0 0 0\n"
                              "sim.trace off\n"
                              "sim.unload\n");
    ASSERT_EQ(0, result.exitCode) << result.err;
    // Only the beginning is compared, up to the first traced call, since the trace of one input
    // may go on with more calls.
    EXPECT_THAT(result.out, ::testing::StartsWith("varnixScale \"1.0\"\n(no file)\n"
                                                  "varnixScale \"2.5\"\n"
                                                  "varnixScale \"2.5\"\n"
                                                  "varnixShowNums \"1\"\n"
                                                  "host: GameWrapper::GetLocalCar\n"));
    EXPECT_THAT(slurp(folder / "host" / "cfg" / "varnix.cfg"), HasSubstr("varnixScale \"2.5\"\n"));
}

TEST_F(SimTest, AHostFolderWithoutItsCfgFolderGetsOneAndTheSavesReachTheFile) {
    for (const char* missing : {"cfg", ""}) {
        SCOPED_TRACE(std::string("without ") + (*missing ? missing : "the host folder itself"));
        // The empty name makes the path the host folder itself with a slash at its end, so the
        // second round removes all of it, cfg included.
        std::filesystem::remove_all(folder / "host" / missing);
        const Result result = run("sim.load\nvarnixScale 2.5\nsim.cfg\n");
        ASSERT_EQ(0, result.exitCode) << result.err;
        // The script has no sim.unload, so the value must be in the file by the time sim.cfg
        // prints it.
        EXPECT_THAT(result.out, HasSubstr("varnixScale \"2.5\"\n"));
        EXPECT_THAT(slurp(folder / "host" / "cfg" / "varnix.cfg"),
                    HasSubstr("varnixScale \"2.5\"\n"));
    }
    std::filesystem::remove_all(folder / "host");
    // A plain file takes the folder's name, so host/cfg can't be made under it. Unlike a missing
    // folder this stops the run, with exit code 1.
    std::ofstream(folder / "host") << "a file where the host folder should be";
    const Result refused = run("sim.load\n");
    EXPECT_EQ(1, refused.exitCode);
    EXPECT_THAT(refused.err,
                HasSubstr("cannot make the host folder " + (folder / "host" / "cfg").string()));
}

// "Window position x", the page's first drag, as the settings page lays it out.
constexpr const char* firstDragAt = "228 57";

TEST_F(SimTest, AValueTypedIntoADragReachesTheFileAsAPlayerTypesIt) {
    struct Case {
        const char* how;
        std::string clicks;
        // The text expected between the quotes in the stored file.
        const char* stored;
    };
    // A frame follows each change of the button, so that the page sees the press and the release
    // in frames of their own; changes made between two frames might be taken as one.
    const std::string press = std::string("sim.mouse ") + firstDragAt + " down\nsim.frame\n";
    const std::string release = std::string("sim.mouse ") + firstDragAt + " up\nsim.frame\n";
    const Case cases[] = {
        {"Ctrl+click", "sim.key ctrl down\n" + press + release + "sim.key ctrl up\n", "700"},
        // A plain click only grabs the drag: the keys then type nowhere.
        {"click", press + release, "0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // The host folder is shared by both rounds: without this the 700 stored by the first would
        // be loaded by the second, which expects an untouched 0.0.
        std::filesystem::remove(folder / "host" / "cfg" / "varnix.cfg");
        // Two frames pass before the press, as many as HostFrames waits for, so that the page has
        // appeared and settled. The text and Enter then get frames of their own, so that the typed
        // value is taken before the unload.
        const Result result = run("sim.load\n"
                                  "sim.settings on\n"
                                  "sim.frame\n"
                                  "sim.frame\n" +
                                  c.clicks +
                                  "sim.text 700\n"
                                  "sim.frame\n"
                                  "sim.key enter down\n"
                                  "sim.frame\n"
                                  "sim.key enter up\n"
                                  "sim.frame\n"
                                  "sim.unload\n");
        ASSERT_EQ(0, result.exitCode) << result.err;
        EXPECT_THAT(slurp(folder / "host" / "cfg" / "varnix.cfg"),
                    HasSubstr(std::string("varnixWinXPos \"") + c.stored + "\"\n"));
    }
}

TEST_F(SimTest, SettingsThatCannotBeKeptAreSaidOnceNamingTheFileAndWhy) {
    const std::filesystem::path cfg = folder / "host" / "cfg" / "varnix.cfg";
    const std::string stored = "varnixScale \"3\"\n";
    // As root every file can be read and written, so these run as nobody.
    const std::string nobody = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups ";
    struct Case {
        const char* what;
        // Puts the obstacle in place just before the run. The lambdas hold cfg and stored by
        // reference, so they must not outlive the test's body.
        std::function<void()> prepare;
        std::string runner;
        std::string why;
    };
    const Case cases[] = {
        {"a folder in the file's place", [&] { std::filesystem::create_directory(cfg); }, "",
         cfg.string() + " is a folder"},
        {"a stored file the player cannot read",
         [&] {
             std::ofstream(cfg) << stored;
             std::filesystem::permissions(cfg, std::filesystem::perms::none);
         },
         nobody, "cannot read " + cfg.string() + ": Permission denied"},
        {"a cfg folder the player cannot write",
         [&] {
             // Mode 755: nobody falls under others, so it can look into the folder but can't make
             // a file there. This case comes last because the mode stays on the folder after it.
             std::filesystem::permissions(
                 cfg.parent_path(),
                 std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                     std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                     std::filesystem::perms::others_exec);
         },
         nobody, "cannot write in " + cfg.parent_path().string() + ": Permission denied"},
    };
    // Others need to read and enter the test's folder, or the runs as nobody couldn't reach the
    // script or the host folder and would fail for another reason than the one tested.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all |
                                             std::filesystem::perms::others_read |
                                             std::filesystem::perms::others_exec);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all, since the first case leaves a folder at this path. A file of mode 000 goes
        // too: removing it takes rights on the folder that holds it, not on the file.
        std::filesystem::remove_all(cfg);
        c.prepare();
        const Result result = run("sim.load\nvarnixScale 2\nsim.unload\n", "", c.runner);
        // Settings that can't be kept are a warning: the script still runs to its end and the exit
        // code stays 0.
        EXPECT_EQ(0, result.exitCode) << result.err;
        // The whole error output is compared, so the same message said again at the change or at
        // the unload would fail here.
        EXPECT_EQ("varnix-sim: settings are not kept: " + c.why + "\n", result.err);
    }
    // The file nobody could read still holds what it held.
    std::filesystem::remove_all(cfg);
    std::ofstream(cfg) << stored;
    std::filesystem::permissions(cfg, std::filesystem::perms::none);
    // The result is left aside; what counts is that neither the change nor the unload replaced the
    // file.
    run("sim.load\nvarnixScale 2\nsim.unload\n", "", nobody);
    // slurp turns a file it can't read into empty text, so the owner gets the right to read back
    // first.
    std::filesystem::permissions(cfg, std::filesystem::perms::owner_read);
    EXPECT_EQ(stored, slurp(cfg));
    // And a host that keeps settings says nothing of it.
    std::filesystem::remove_all(cfg);
    // Open to all, because the run as nobody has to make a new file in the folder this time.
    std::filesystem::permissions(cfg.parent_path(), std::filesystem::perms::all);
    EXPECT_EQ("", run("sim.load\nvarnixScale 2\nsim.unload\n", "", nobody).err);
}

TEST_F(SimTest, AFileThatIsNoTextIsRefusedNamingIt) {
    const std::string binary = "sim.load\nsim.cfg\n" + std::string("\x7f"
                                                                   "ELF\x02\x01\0",
                                                                   7);
    const Result script = run(binary);
    EXPECT_EQ(1, script.exitCode);
    EXPECT_EQ("varnix-sim: " + (folder / "test.script").string() +
                  " is not a text file: a control byte 0x7f on line 3\n",
              script.err);
    EXPECT_EQ("", script.out);

    const std::filesystem::path cfg = folder / "host" / "cfg" / "varnix.cfg";
    const std::string stored = "varnixScale \"3\"\n\x1b[2J";
    std::ofstream(cfg, std::ios::binary) << stored;
    const Result configuration = run("sim.load\nvarnixScale 2\nsim.unload\n");
    EXPECT_EQ(1, configuration.exitCode);
    EXPECT_EQ("varnix-sim: " + cfg.string() +
                  " is not a text file: a control byte 0x1b on line 2\n",
              configuration.err);
    // A configuration that is refused must not be written over, neither by the new scale nor by
    // the unload.
    EXPECT_EQ(stored, slurp(cfg));
}

TEST_F(SimTest, AVariableGivenTooManyValuesOrATabIsNamed) {
    // Both faulty lines leave the value as it was and the script goes on: sim.print still runs and
    // shows 1.0, and the exit code stays 0.
    const Result result = run("sim.load\nvarnixScale 3 4\nvarnixScale\t3\nsim.print varnixScale\n");
    EXPECT_EQ(0, result.exitCode);
    EXPECT_EQ("varnixScale takes one value, in double quotes if it holds spaces: "
              "\"varnixScale 3 4\"\n"
              "varnixScale takes its value after a space, not a tab: \"varnixScale\t3\"\n",
              result.err);
    EXPECT_EQ("varnixScale \"1.0\"\n", result.out);
}

struct BadScript {
    const char* script;
    // Begins with the colon after the script's path, so that the path and the line number are
    // checked as one piece of text.
    const char* message;
};

TEST_F(SimTest, ABadLineIsReportedWithItsPlaceAndNothingRuns) {
    const BadScript cases[] = {
        {"sim.load\n\n# comment\nsim.bogus 1\n", ":5: unknown command \"sim.bogus\""},
        {"sim.load\nsim.input 1 x 0\n", ":3: \"x\" is not a number"},
        {"sim.display 0 100\n", ":2: \"0\" is out of the range 1 to 8192"},
        {"sim.input 1e40 0 0\n", ":2: \"1e40\" is out of a float's range"},
        {"sim.match maybe\n", ":2: \"maybe\" is not one of none|offline|online|ended"},
        {"sim.frame ../escape\n", ":2: \"../escape\" is not a plain file name"},
        {"sim.threshold\n", ":2: usage: sim.threshold T"},
    };
    for (const BadScript& c : cases) {
        SCOPED_TRACE(c.script);
        // The first line would print "(no file)" if anything ran.
        const Result result = run(std::string("sim.cfg\n") + c.script);
        // A script that can't be understood exits with 2, while one that fails as it runs exits
        // with 1.
        EXPECT_EQ(2, result.exitCode);
        EXPECT_THAT(result.err, HasSubstr((folder / "test.script").string() + c.message));
        EXPECT_EQ("", result.out);
    }
}

TEST_F(SimTest, APluginModuleThatCannotBeLoadedFailsNamingWhy) {
    const Result missing = run("sim.load\n", "--plugin /nonexistent/varnix.so");
    EXPECT_EQ(1, missing.exitCode);
    EXPECT_THAT(missing.err, HasSubstr("/nonexistent/varnix.so"));

    // This file is there to be opened, so the complaint has to be about what it exports and not
    // about a missing file.
    const Result noExports =
        run("sim.load\n", "--plugin " + besideThisProgram(PLUGINSDK_FILE).string());
    EXPECT_EQ(1, noExports.exitCode);
    EXPECT_THAT(noExports.err, HasSubstr("exports"));

    // Cut short, a module would be mapped past its end and kill the host with a bus error.
    const std::string whole = slurp(besideThisProgram(VARNIX_MODULE_FILE));
    const std::filesystem::path cut = folder / "cut.so";
    // Each size must be below the module's own: substr stops at the end of the text, so a module
    // of 100000 bytes or fewer would be written whole and not be cut at all.
    for (const std::size_t size :
         {std::size_t{1000}, std::size_t{4096}, std::size_t{20000}, std::size_t{100000}}) {
        SCOPED_TRACE(size);
        std::ofstream(cut, std::ios::binary | std::ios::trunc) << whole.substr(0, size);
        const Result truncated = run("sim.load\n", "--plugin " + cut.string());
        EXPECT_EQ(1, truncated.exitCode);
        // The total named is the size of the whole file, so what the headers describe must reach
        // exactly to its end.
        EXPECT_EQ("varnix-sim: " + cut.string() + ": truncated module (" + std::to_string(size) +
                      " bytes of the " + std::to_string(whole.size()) + " its headers describe)\n",
                  truncated.err);
    }
}

TEST_F(SimTest, UsageErrorsExitWithTwo) {
    EXPECT_EQ(2, run("", "--bogus").exitCode);
    // run puts the options before its own script, so this word is taken as a script and the real
    // one becomes a second, which isn't allowed.
    EXPECT_EQ(2, run("", "second.script").exitCode);
}

// What a player may get wrong on the command line: each is said naming the file or the option and
// why, with the exit code of its kind, and leaves no temporary host folder behind.
TEST_F(SimTest, ACarelessCommandLineIsSaidNamingTheFileAndWhyAndLeavesNoHostFolder) {
    // Follows the message when the options themselves are wrong. A script that can't be read or
    // has a bad line also exits with 2, but its message comes without the usage.
    const std::string usage =
        "usage: varnix-sim [--plugin FILE] [--host-dir DIR | --keep-host-dir] [--out DIR] "
        "[SCRIPT | -]\n"
        "       varnix-sim --print-demo | --help | -h | --version\n";
    // The space in the name shows that the path is taken as one word and given back whole in the
    // message.
    const std::filesystem::path aFolder = folder / "a folder";
    std::filesystem::create_directories(aFolder);
    const std::filesystem::path missing = folder / "nosuch.txt";
    const std::string script = (folder / "test.script").string();
    const std::string scriptArgument = "'" + script + "'";
    struct Case {
        const char* what;
        std::string arguments;
        std::string scriptText; // written to `script` first
        std::string input;      // standard input's redirection
        int exitCode;
        std::string message; // empty: any message of varnix-sim's
    };
    // Exit code 2 goes with a command line or script turned down before anything runs, 1 with a
    // failure during the run. Where two options clash, as in --help --version, the message names
    // the one that takes no company. In the last case --out names the script, a plain file, so no
    // frame can be written under it.
    const Case cases[] = {
        {"a folder as the script", "'" + aFolder.string() + "'", "", "", 2,
         "varnix-sim: cannot read the script " + aFolder.string() + ": it is a folder\n"},
        {"a script that is not there", "'" + missing.string() + "'", "", "", 2,
         "varnix-sim: cannot read the script " + missing.string() +
             ": No such file or directory\n"},
        {"a folder as standard input", "-", "", "<'" + aFolder.string() + "'", 2,
         "varnix-sim: cannot read the script from standard input: it is a folder\n"},
        {"--print-demo with another option", "--host-dir FILE --print-demo", "", "", 2,
         "varnix-sim: --print-demo takes no other arguments\n" + usage},
        {"-h with a script", "-h " + scriptArgument, "sim.cfg\n", "", 2,
         "varnix-sim: -h takes no other arguments\n" + usage},
        {"--version after --help", "--help --version", "", "", 2,
         "varnix-sim: --help takes no other arguments\n" + usage},
        {"--keep-host-dir with --host-dir",
         "--keep-host-dir --host-dir '" + (folder / "host").string() + "' " + scriptArgument, "",
         "", 2,
         "varnix-sim: --keep-host-dir goes without --host-dir: it keeps the temporary host "
         "folder, and the folder --host-dir names is always kept\n" +
             usage},
        {"an option given twice", "--out a --out b", "", "", 2,
         "varnix-sim: --out is given twice\n" + usage},
        {"a number out of a float's range", scriptArgument, "sim.load\nsim.input 1e40 0 0\n", "", 2,
         script + ":2: \"1e40\" is out of a float's range: floats go from -3.4028235e+38 to "
                  "3.4028235e+38\n"},
        {"a bad line on standard input", "-", "sim.bogus\n", "<" + scriptArgument, 2,
         "-:1: unknown command \"sim.bogus\"\n"},
        // Failures once the host folder is made.
        {"a plugin module that is not there", "--plugin /nonexistent/varnix.so " + scriptArgument,
         "sim.load\n", "", 1,
         "varnix-sim: cannot load the module /nonexistent/varnix.so: /nonexistent/varnix.so: "
         "cannot open shared object file: No such file or directory\n"},
        {"a variable that is not there", scriptArgument,
         "sim.load\nvarnixScale 2\nsim.print nosuch\n", "", 1,
         "varnix-sim: line 3: no settings variable \"nosuch\"\n"},
        {"a frame that cannot be written", "--out " + scriptArgument + " " + scriptArgument,
         "sim.load\nsim.frame shot\n", "", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases without a script text must not find the one an earlier case wrote.
        std::filesystem::remove(script);
        if (!c.scriptText.empty()) {
            std::ofstream(script, std::ios::binary) << c.scriptText;
        }
        // A case with no redirection gets an empty standard input, so a program that reads it ends
        // at once and doesn't wait for a terminal.
        const Result result = runAlone(c.arguments, c.input.empty() ? "</dev/null" : c.input);
        EXPECT_EQ(c.exitCode, result.exitCode);
        if (!c.message.empty()) {
            EXPECT_EQ(c.message, result.err);
        } else {
            EXPECT_THAT(result.err, ::testing::StartsWith("varnix-sim: "));
        }
        // The C++ library's own exception text for a failed read names this class; the player
        // should get the program's words instead.
        EXPECT_THAT(result.err, ::testing::Not(HasSubstr("basic_filebuf")));
        EXPECT_EQ("", result.out);
        // Checked for every case, so the host folder has to go on the failing paths as well, also
        // when the module or a command fails after it was made.
        EXPECT_THAT(hostFoldersLeft(), ::testing::IsEmpty());
    }
}

TEST_F(SimTest, DashHIsHelp) {
    const Result shortForm = runAlone("-h");
    const Result longForm = runAlone("--help");
    EXPECT_EQ(0, shortForm.exitCode);
    // Compared with each other, not with a fixed text, so the help can change without this test;
    // the checks below ask for just two of its options.
    EXPECT_EQ(longForm.out, shortForm.out);
    EXPECT_THAT(shortForm.out, HasSubstr("  --keep-host-dir "));
    EXPECT_THAT(shortForm.out, HasSubstr("  --help, -h "));
    EXPECT_EQ("", shortForm.err);
}

// Without --host-dir the host folder is a temporary one, gone when the run ends, and nothing is
// said of it; with --keep-host-dir it stays, its path said first.
TEST_F(SimTest, TheTemporaryHostFolderIsRemovedUnlessItIsToBeKept) {
    const std::string script = "sim.load\nvarnixScale 2.5\nsim.frame shot\nsim.unload\n";
    // The script stores a setting and writes a frame, so the host folder is really in use before
    // it is removed.
    const Result removed = runAlone(outOption() + " " + scriptWord(script));
    ASSERT_EQ(0, removed.exitCode) << removed.err;
    EXPECT_EQ("wrote " + (folder / "out" / "shot.png").string() + "\n", removed.out);
    EXPECT_THAT(hostFoldersLeft(), ::testing::IsEmpty());

    const Result kept = runAlone("--keep-host-dir " + outOption() + " " + scriptWord(script));
    ASSERT_EQ(0, kept.exitCode) << kept.err;
    const std::vector<std::string> left = hostFoldersLeft();
    // Nothing was left by the run before, so the one folder found is this run's, and left[0] may
    // be read.
    ASSERT_EQ(1U, left.size());
    const std::filesystem::path hostFolder = temporaryFolder() / left[0];
    EXPECT_EQ("host-dir " + hostFolder.string() + "\nwrote " +
                  (folder / "out" / "shot.png").string() + "\n",
              kept.out);
    EXPECT_THAT(slurp(hostFolder / "cfg" / "varnix.cfg"), HasSubstr("varnixScale \"2.5\"\n"));

    // Kept also when the run fails, and said first all the same.
    std::filesystem::remove_all(hostFolder);
    const Result keptFailing =
        runAlone("--keep-host-dir " + outOption() + " " + scriptWord("sim.load\nsim.print x\n"));
    EXPECT_EQ(1, keptFailing.exitCode);
    ASSERT_EQ(1U, hostFoldersLeft().size());
    EXPECT_EQ("host-dir " + (temporaryFolder() / hostFoldersLeft()[0]).string() + "\n",
              keptFailing.out);

    // A folder --host-dir names stays, with the plugin's file in it.
    std::filesystem::remove_all(temporaryFolder());
    // run passes --host-dir with the test's own folder, which must keep the stored value without
    // any option to keep it.
    const Result given = run(script);
    ASSERT_EQ(0, given.exitCode) << given.err;
    EXPECT_THAT(slurp(folder / "host" / "cfg" / "varnix.cfg"), HasSubstr("varnixScale \"2.5\"\n"));
}

} // namespace
