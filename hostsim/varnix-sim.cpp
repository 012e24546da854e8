// varnix-sim: loads the Varnix plugin module into the simulated host and plays a script of host
// console lines and simulator commands, or the built-in demo.
#include "app/Demo.h"
#include "app/HostPaths.h"
#include "app/HostUi.h"
#include "app/PluginHost.h"
#include "app/Script.h"
#include "app/SettingsFile.h"
#include "sdk/TextLines.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* usage =
    "usage: varnix-sim [--plugin FILE] [--host-dir DIR] [--out DIR] [SCRIPT | -]\n"
    "       varnix-sim --print-demo | --help | --version\n";

constexpr const char* helpBeforeCommands =
    "Loads the Varnix plugin module into a simulated host and plays SCRIPT ('-' reads it from\n"
    "standard input), or the built-in demo when there is none.\n"
    "\n"
    "  --plugin FILE    the plugin module (default: the one beside varnix-sim)\n"
    "  --host-dir DIR   the host folder (default: a new temporary folder with a cfg subfolder,\n"
    "                   whose path is printed first as 'host-dir PATH')\n"
    "  --out DIR        where frames are written (default: ./varnix-out)\n"
    "\n"
    "A script has one command a line; blank lines and lines starting with '#' are skipped.\n"
    "Lines starting with 'sim.' are simulator commands, every other line a host console line:\n";

constexpr const char* helpAfterCommands =
    "\n"
    "Exit codes: 0 done; 2 usage error or bad script line; 1 any other failure.\n";

// A command from the command table a line: its usage, what it does and its default. What does
// not fit in a terminal's width goes on under the help's column.
std::string commandLines() {
    constexpr std::size_t usageColumn = 38;
    constexpr std::size_t width = 100;
    std::string lines;
    for (const hostsim::CommandHelp& command : hostsim::commandHelp()) {
        std::string line = "  " + command.usage;
        line.resize(std::max(line.size() + 1, usageColumn + 2), ' ');
        std::string help(command.help);
        if (!command.defaults.empty()) {
            help += " [" + std::string(command.defaults) + "]";
        }
        std::size_t start = 0;
        do {
            std::size_t end = help.size();
            if (line.size() + (end - start) > width) {
                const std::size_t space = help.rfind(' ', start + (width - line.size()));
                end = space != std::string::npos && space > start ? space : end;
            }
            line += help.substr(start, end - start);
            lines += line + "\n";
            line = std::string(usageColumn + 2, ' ');
            start = end + 1;
        } while (start < help.size());
    }
    return lines;
}

struct Arguments {
    std::optional<std::filesystem::path> plugin;
    std::optional<std::filesystem::path> hostDir;
    std::filesystem::path out = "varnix-out";
    std::optional<std::string> script;
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Arguments parseArguments(int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                throw UsageError(argument + " needs a value");
            }
            return argv[++i];
        };
        if (argument == "--plugin") {
            arguments.plugin = value();
        } else if (argument == "--host-dir") {
            arguments.hostDir = value();
        } else if (argument == "--out") {
            arguments.out = value();
        } else if (argument.starts_with("--") || (argument.starts_with("-") && argument != "-")) {
            throw UsageError("unknown option " + argument);
        } else if (arguments.script) {
            throw UsageError("only one script may be given");
        } else {
            arguments.script = argument;
        }
    }
    return arguments;
}

std::filesystem::path newHostFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "varnix-host-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary host folder in " +
                                 std::filesystem::temp_directory_path().string());
    }
    return pattern;
}

std::string readScript(const std::string& name) {
    std::string script;
    if (name == "-") {
        script.assign(std::istreambuf_iterator<char>(std::cin), {});
    } else {
        std::ifstream in(name, std::ios::binary);
        if (!in) {
            throw UsageError("cannot read the script " + name);
        }
        script.assign(std::istreambuf_iterator<char>(in), {});
    }
    hostsim::requireText(name, script);
    return script;
}

int run(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::cout << usage << '\n' << helpBeforeCommands << commandLines() << helpAfterCommands;
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::cout << "varnix-sim " << VARNIX_VERSION << '\n';
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--print-demo") {
        std::cout << hostsim::demoScript();
        return 0;
    }
    Arguments arguments;
    std::vector<hostsim::Command> commands;
    std::string scriptName = "demo";
    try {
        arguments = parseArguments(argc, argv);
        if (arguments.script) {
            scriptName = *arguments.script == "-" ? "-" : *arguments.script;
        }
        commands = hostsim::parseScript(arguments.script ? readScript(*arguments.script)
                                                         : hostsim::demoScript());
    } catch (const UsageError& error) {
        std::cerr << "varnix-sim: " << error.what() << '\n' << usage;
        return 2;
    } catch (const hostsim::ScriptError& error) {
        std::cerr << scriptName << ':' << error.line() << ": " << error.what() << '\n';
        return 2;
    }

    std::filesystem::path hostFolder;
    if (arguments.hostDir) {
        hostFolder = *arguments.hostDir;
    } else {
        hostFolder = newHostFolder();
        std::cout << "host-dir " << hostFolder.string() << '\n';
    }
    hostsim::makeHostFolder(hostFolder);
    hostsim::requireTextConfiguration(hostFolder);
    if (const std::optional<std::string> why = hostsim::settingsNotKept(hostFolder)) {
        std::cerr << "varnix-sim: settings are not kept: " << *why << '\n';
    }
    hostsim::PluginHost host(hostFolder);
    hostsim::HostUi ui(host);
    hostsim::Demo demo;
    hostsim::ScriptRunner runner(
        host, ui,
        {arguments.plugin.value_or(hostsim::moduleBesideProgram(VARNIX_MODULE_FILE)), arguments.out,
         std::cout, arguments.script ? hostsim::FrameDrawer() : demo.drawer(ui)});
    runner.run(commands);
    if (!arguments.script) {
        demo.write(runner.frames(), arguments.out, std::cout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::cout.flush();
        std::cerr << "varnix-sim: " << error.what() << '\n';
        return 1;
    }
}
