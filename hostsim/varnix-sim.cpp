// varnix-sim: loads the Varnix plugin module into the simulated host and plays a script of host
// console lines and simulator commands, or the built-in demo.
#include "app/Demo.h"
#include "app/HostPaths.h"
#include "app/HostUi.h"
#include "app/PluginHost.h"
#include "app/ProgramMain.h"
#include "app/Script.h"
#include "app/ScriptInput.h"
#include "app/SettingsFile.h"
#include "sdk/TextLines.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr const char* usage =
    "usage: varnix-sim [--plugin FILE] [--host-dir DIR | --keep-host-dir] [--out DIR] "
    "[SCRIPT | -]\n"
    "       varnix-sim --print-demo | --help | -h | --version\n";

constexpr const char* helpBeforeCommands =
    "Loads the Varnix plugin module into a simulated host and plays SCRIPT ('-' reads it from\n"
    "standard input), or the built-in demo when there is none.\n"
    "\n"
    "  --plugin FILE    the plugin module (default: the one beside varnix-sim)\n"
    "  --host-dir DIR   the host folder, made when missing and kept (default: a new temporary\n"
    "                   folder with a cfg subfolder, removed at the end)\n"
    "  --keep-host-dir  keeps the temporary host folder and prints its path first, as\n"
    "                   'host-dir PATH'\n"
    "  --out DIR        OUT, the folder frames are written to, made when needed (default:\n"
    "                   ./varnix-out): 'sim.frame NAME' writes OUT/NAME.png; the demo writes its\n"
    "                   named frames, varnix-demo.png (their contact sheet) and varnix-demo.gif\n"
    "                   (an animation)\n"
    "  --print-demo     prints the built-in demo's script\n"
    "  --help, -h       prints this help\n"
    "  --version        prints the version\n"
    "\n"
    "A script has one command a line; blank lines and lines starting with '#' are skipped.\n"
    "Lines starting with 'sim.' are simulator commands, every other line a host console line:\n";

constexpr const char* helpAfterCommands =
    "\n"
    "Exit codes: 0 done; 2 usage error or bad script line; 1 any other failure.\n";

// A command from the command table a line: its usage, what it does and its default. What does
// not fit in a terminal's width goes on under the help's column.
std::string commandLines() {
    // Help text starts 40 characters in: two spaces of indent plus this column.
    constexpr std::size_t usageColumn = 38;
    constexpr std::size_t width = 100;
    std::string lines;
    for (const hostsim::CommandHelp& command : hostsim::commandHelp()) {
        std::string line = "  " + command.usage;
        // A usage of 10 characters makes a line of 12, padded here to 40. A usage of 38 or more
        // already fills the column, so it gets a single space and its help starts further right.
        line.resize(std::max(line.size() + 1, usageColumn + 2), ' ');
        std::string help(command.help);
        if (!command.defaults.empty()) {
            help += " [" + std::string(command.defaults) + "]";
        }
        std::size_t start = 0;
        // The test comes last so that a command with an empty help text still gets its usage line.
        do {
            std::size_t end = help.size();
            if (line.size() + (end - start) > width) {
                // With the line at 40 there is room for 60 more characters, so a help text of 90
                // is cut at the last space at or before index 60 and the line ends at 100 or less.
                // When no space lies between start and that index, the whole rest goes out on one
                // line, wider than the limit.
                const std::size_t space = help.rfind(' ', start + (width - line.size()));
                end = space != std::string::npos && space > start ? space : end;
            }
            line += help.substr(start, end - start);
            lines += line + "\n";
            line = std::string(usageColumn + 2, ' ');
            // Steps over the space the line was cut at. After the last piece end equals
            // help.size(), so start passes it and the loop stops.
            start = end + 1;
        } while (start < help.size());
    }
    return lines;
}

// An empty optional means the option was not given; run and HostFolder then pick the default: the
// module beside the program, a new temporary folder or the demo.
struct Arguments {
    std::optional<std::filesystem::path> plugin;
    std::optional<std::filesystem::path> hostDir;
    bool keepHostDir = false;
    std::filesystem::path out = "varnix-out";
    std::optional<std::string> script;
};

// A type of its own, so that run can tell a wrong command line from other failures and print the
// usage text after the message.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What varnix-sim is asked to do besides playing a script; each stands alone.
enum class Action { Play, Help, Version, PrintDemo };

// Gives nullopt for every other word: run then falls back to Play, and parseArguments uses the
// result as a yes or no.
std::optional<Action> standAloneAction(const std::string& argument) {
    if (argument == "--help" || argument == "-h") {
        return Action::Help;
    }
    if (argument == "--version") {
        return Action::Version;
    }
    if (argument == "--print-demo") {
        return Action::PrintDemo;
    }
    return std::nullopt;
}

// Reads the words from left to right, so options may stand before or after the script name.
// Whatever breaks the rules throws UsageError, which run turns into exit code 2.
Arguments parseArguments(int argc, char** argv) {
    Arguments arguments;
    // The output folder has a default value, so the field itself cannot show whether --out was
    // given.
    bool outGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Takes the next word and moves i past it, so the loop does not read it again as an
        // option. The word is taken as it is: "--out --plugin" names a folder called "--plugin".
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                throw UsageError(argument + " needs a value");
            }
            return argv[++i];
        };
        // Must be called before the field is set, since it tests what an earlier occurrence left
        // there.
        const auto once = [&argument](bool given) {
            if (given) {
                throw UsageError(argument + " is given twice");
            }
        };
        if (argument == "--plugin") {
            once(arguments.plugin.has_value());
            arguments.plugin = value();
        } else if (argument == "--host-dir") {
            once(arguments.hostDir.has_value());
            arguments.hostDir = value();
        } else if (argument == "--keep-host-dir") {
            once(arguments.keepHostDir);
            arguments.keepHostDir = true;
        } else if (argument == "--out") {
            once(outGiven);
            outGiven = true;
            arguments.out = value();
        } else if (standAloneAction(argument)) {
            // A lone --help, -h, --version or --print-demo is answered in run before parsing, so
            // one that gets here has other words beside it, as in "--help --version".
            throw UsageError(argument + " takes no other arguments");
        } else if (argument.starts_with("--") || (argument.starts_with("-") && argument != "-")) {
            // A single "-" is let through and becomes the script name, meaning standard input. A
            // script whose own name starts with a dash has to be given with a folder, such as
            // "./-name".
            throw UsageError("unknown option " + argument);
        } else if (arguments.script) {
            throw UsageError("only one script may be given");
        } else {
            arguments.script = argument;
        }
    }
    // Checked after the loop because the two options may come in either order.
    if (arguments.hostDir && arguments.keepHostDir) {
        throw UsageError("--keep-host-dir goes without --host-dir: it keeps the temporary host "
                         "folder, and the folder --host-dir names is always kept");
    }
    return arguments;
}

// The host folder a run stands on: the one --host-dir names, which stays; or else a new
// temporary one, removed when the run ends, however it ends, unless it is to be kept.
class HostFolder {
public:
    // With --host-dir nothing is created here; run calls makeHostFolder later. If making the
    // temporary folder throws, no object exists and the destructor does not run.
    explicit HostFolder(const Arguments& arguments)
        : folder(arguments.hostDir ? *arguments.hostDir : newTemporaryFolder()),
          removeAtEnd(!arguments.hostDir && !arguments.keepHostDir) {}
    // A copy would remove the same folder a second time, or while the other object still needs it.
    HostFolder(const HostFolder&) = delete;
    HostFolder& operator=(const HostFolder&) = delete;
    ~HostFolder() {
        if (!removeAtEnd) {
            return;
        }
        std::error_code error;
        // The error_code form is used because a destructor must not throw, least of all while
        // another exception is on its way out. A failure is only reported and leaves the exit code
        // as it was.
        std::filesystem::remove_all(folder, error);
        if (error) {
            // Pushes out the buffered normal output first, so that the message comes after it when
            // both streams go to one place.
            std::cout.flush();
            std::cerr << "varnix-sim: cannot remove the temporary host folder " << folder.string()
                      << ": " << error.message() << '\n';
        }
    }

    const std::filesystem::path& path() const { return folder; }

private:
    static std::filesystem::path newTemporaryFolder() {
        std::error_code error;
        // Asking for an error code instead of an exception lets the message below name the TMPDIR
        // value, if one is set.
        const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
        if (error) {
            const char* named = std::getenv("TMPDIR");
            throw std::runtime_error(
                "cannot make a temporary host folder: no usable temporary folder" +
                (named != nullptr ? " (TMPDIR is " + std::string(named) + ")" : std::string()) +
                ": " + error.message());
        }
        // mkdtemp replaces the six X characters in place and creates the folder, so it needs a
        // writable string; afterwards pattern holds the real path, such as
        // /tmp/varnix-host-a1B2c3.
        std::string pattern = (temporary / "varnix-host-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary host folder in " +
                                     temporary.string() + ": " +
                                     std::generic_category().message(errno));
        }
        return pattern;
    }

    std::filesystem::path folder;
    bool removeAtEnd;
};

// Returns 0 when done and 2 for a bad command line, script file or script line. Other exceptions
// pass through to main, unwinding the host, its user interface and the host folder on the way.
int run(int argc, char** argv) {
    // argv[1] is looked at only when it is the sole argument. A lone script name gives nullopt and
    // so becomes Play.
    const Action alone =
        argc == 2 ? standAloneAction(argv[1]).value_or(Action::Play) : Action::Play;
    if (alone == Action::Help) {
        std::cout << usage << '\n' << helpBeforeCommands << commandLines() << helpAfterCommands;
        return 0;
    }
    if (alone == Action::Version) {
        std::cout << "varnix-sim " << VARNIX_VERSION << '\n';
        return 0;
    }
    if (alone == Action::PrintDemo) {
        std::cout << hostsim::demoScript();
        return 0;
    }
    Arguments arguments;
    std::vector<hostsim::Command> commands;
    // Stands before the line number in script errors, as in "demo:3: ..." or "play.txt:12: ...".
    std::string scriptName = "demo";
    try {
        // Arguments and script are both checked in full before anything is created, so an error
        // caught below leaves no folder behind.
        arguments = parseArguments(argc, argv);
        if (arguments.script) {
            scriptName = *arguments.script;
        }
        commands = hostsim::parseScript(arguments.script ? hostsim::readScript(*arguments.script)
                                                         : hostsim::demoScript());
    } catch (const UsageError& error) {
        std::cerr << "varnix-sim: " << error.what() << '\n' << usage;
        return 2;
    } catch (const hostsim::InputFileError& error) {
        std::cerr << "varnix-sim: " << error.what() << '\n';
        return 2;
    } catch (const hostsim::ScriptError& error) {
        std::cerr << scriptName << ':' << error.line() << ": " << error.what() << '\n';
        return 2;
    }

    // Made only once the script is known to be good, and outliving the host that writes in it.
    const HostFolder hostFolder(arguments);
    // parseArguments has ruled out --host-dir here, so this is the temporary folder. The flush
    // lets a waiting reader have the path before the script plays.
    if (arguments.keepHostDir) {
        std::cout << "host-dir " << hostFolder.path().string() << '\n' << std::flush;
    }
    hostsim::makeHostFolder(hostFolder.path());
    hostsim::requireTextConfiguration(hostFolder.path());
    // Only a warning: the script is played all the same.
    if (const std::optional<std::string> why = hostsim::settingsNotKept(hostFolder.path())) {
        std::cerr << "varnix-sim: settings are not kept: " << *why << '\n';
    }
    // The order of these objects matters: ui and runner are built on host, and being destroyed in
    // reverse order they go before it, with the folder last.
    hostsim::PluginHost host(hostFolder.path());
    hostsim::HostUi ui(host);
    hostsim::Demo demo;
    // A script gets an empty FrameDrawer, while the demo hands in its own drawer, tied to ui.
    hostsim::ScriptRunner runner(
        host, ui,
        {arguments.plugin.value_or(hostsim::moduleBesideProgram(VARNIX_MODULE_FILE)), arguments.out,
         std::cout, arguments.script ? hostsim::FrameDrawer() : demo.drawer(ui)});
    runner.run(commands);
    // Comes after the run because the demo's pictures are made from the frames the runner has
    // gathered by then.
    if (!arguments.script) {
        demo.write(runner.frames(), arguments.out, std::cout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // run catches only usage, input file and script errors; anything else it throws leaves through
    // this callable into runProgram.
    return hostsim::runProgram("varnix-sim", [&] { return run(argc, argv); });
}
