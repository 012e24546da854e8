// varnix-sim: loads the Varnix plugin module into the simulated host and plays a script of host
// console lines and simulator commands, or the built-in demo.
#include "app/ContactSheet.h"
#include "app/HostPaths.h"
#include "app/HostUi.h"
#include "app/PluginHost.h"
#include "app/Script.h"
#include "app/SettingsFile.h"
#include "render/Gif.h"
#include "render/Png.h"
#include "sdk/TextLines.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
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

// The demo shows the overlay frame by frame, then the settings page.
constexpr const char* demoScript =
    R"demo(# varnix-sim's built-in demo: a match on a 1920x1080 display.
sim.display 1920 1080
sim.match offline
sim.load
varnixWinXPos 960
varnixWinYPos 540
sim.threshold 0.5
# the library shows a new window from its second frame on
sim.frame
# a centred stick
sim.input 0 0 0
sim.frame 01-centred
# inside the deadzone: red
sim.input 0.2 0.15 0
sim.frame 02-inside
# on its edge: green
sim.input 0.25 0.25 0
sim.frame 03-on-edge
# past it: green
sim.input 0.55 -0.35 0
sim.frame 04-past
# a folding sample: the deadzone collapses
sim.input 0.3 0.1 1
sim.frame 05-fold
# the game's threshold changes
sim.threshold 0.7
sim.input 0.3 0.2 0
sim.frame 06-threshold
# twice the size
varnixScale 2
sim.frame 07-scale-2
varnixScale 1
# no read-outs
varnixShowNums 0
sim.frame 08-no-readouts
varnixShowNums 1
# a filled deadzone
varnixShowDodgeDeadzoneBorder 0
sim.frame 09-filled
# recoloured parts
varnixStickBorderColor "(1, 0.75, 0, 1)"
varnixStickLocationColor "(0.3, 0.85, 1, 1)"
varnixDodgeDeadzoneColor "(1, 0.35, 0.8, 1)"
varnixDodgeDeadzoneCrossedAlpha 0.3
sim.frame 10-recoloured
# the settings page
sim.settings on
sim.frame
sim.frame 11-settings
# The animation, varnix-out/varnix-demo.gif: every frame from here on, around the overlay.
sim.settings off
varnixStickBorderColor "(1.0, 1.0, 1.0, 1.0)"
varnixStickLocationColor "(1.0, 1.0, 1.0, 1.0)"
varnixDodgeDeadzoneColor "(1.0, 1.0, 1.0, 1.0)"
varnixDodgeDeadzoneCrossedAlpha 0.1
varnixShowDodgeDeadzoneBorder 1
sim.threshold 0.5
# a stick sweeping inside the deadzone
sim.input 0.15 0 0
sim.frame
sim.input 0.13 0.07 0
sim.frame
sim.input 0.08 0.13 0
sim.frame
sim.input 0 0.15 0
sim.frame
sim.input -0.07 0.13 0
sim.frame
sim.input -0.13 0.07 0
sim.frame
sim.input -0.15 0 0
sim.frame
sim.input -0.13 -0.07 0
sim.frame
sim.input -0.08 -0.13 0
sim.frame
sim.input 0 -0.15 0
sim.frame
sim.input 0.08 -0.13 0
sim.frame
sim.input 0.13 -0.08 0
sim.frame
# crossing it
sim.input 0.22 0.04 0
sim.frame
sim.input 0.29 0.07 0
sim.frame
sim.input 0.36 0.11 0
sim.frame
sim.input 0.43 0.15 0
sim.frame
sim.input 0.49 0.19 0
sim.frame
sim.input 0.56 0.22 0
sim.frame
sim.input 0.63 0.26 0
sim.frame
sim.input 0.7 0.3 0
sim.frame
# a fold: the deadzone collapses while the stick folds
sim.input 0.3 0.1 1
sim.frame
sim.frame
sim.frame
sim.input 0.3 0.1 0
sim.frame
sim.frame
# the game's threshold grows past the stick
sim.input 0.35 0.2 0
sim.threshold 0.55
sim.frame
sim.threshold 0.6
sim.frame
sim.threshold 0.65
sim.frame
sim.threshold 0.7
sim.frame
sim.frame
# a larger overlay
varnixScale 1.2
sim.frame
varnixScale 1.4
sim.frame
varnixScale 1.6
sim.frame
sim.frame
# recoloured
varnixStickBorderColor "(1, 0.75, 0, 1)"
varnixStickLocationColor "(0.3, 0.85, 1, 1)"
varnixDodgeDeadzoneColor "(1, 0.35, 0.8, 1)"
varnixDodgeDeadzoneCrossedAlpha 0.3
sim.frame
sim.frame
sim.frame
sim.frame
sim.input 0.1 0.05 0
sim.frame
sim.frame
sim.frame
sim.frame
sim.unload
)demo";

// The animation's crop: the overlay at 1.6 times its size on 1080 lines, read-outs included.
constexpr hostsim::PixelRect animationCrop{960 - 180, 540 - 180, 360, 360};
constexpr int animationDelayCentiseconds = 10;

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

// The demo's frames: every one is pictured, so that the frames after the last named one make the
// animation, each cropped around the overlay as it is drawn.
struct DemoFrames {
    struct Crop {
        bool named;
        hostsim::Image image;
    };
    std::vector<Crop> crops;

    hostsim::FrameDrawer drawer(hostsim::HostUi& ui) {
        return [this, &ui](bool named) -> std::optional<hostsim::Image> {
            ui.frame();
            hostsim::Image picture = ui.picture();
            crops.push_back({named, hostsim::crop(picture, animationCrop)});
            return named ? std::optional(std::move(picture)) : std::nullopt;
        };
    }
};

// The colour most pixels have in a square at the centre of the crop: the tint over the backdrop.
hostsim::Rgb tintColour(const hostsim::Image& crop) {
    std::map<std::uint32_t, int> counts;
    for (int y = crop.height / 2 - 20; y <= crop.height / 2 + 20; ++y) {
        for (int x = crop.width / 2 - 20; x <= crop.width / 2 + 20; ++x) {
            const hostsim::Rgba pixel = crop.pixel(x, y);
            ++counts[static_cast<std::uint32_t>(pixel.r) << 16 |
                     static_cast<std::uint32_t>(pixel.g) << 8 | pixel.b];
        }
    }
    const auto commonest =
        std::max_element(counts.begin(), counts.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    return {static_cast<std::uint8_t>(commonest->first >> 16),
            static_cast<std::uint8_t>(commonest->first >> 8),
            static_cast<std::uint8_t>(commonest->first)};
}

// The frames after the demo's last named one, as a GIF that keeps every tint colour exactly.
void writeDemoAnimation(const DemoFrames& demo, const std::filesystem::path& outDir) {
    std::vector<hostsim::Image> frames;
    for (const DemoFrames::Crop& crop : demo.crops) {
        if (crop.named) {
            frames.clear();
        } else {
            frames.push_back(crop.image);
        }
    }
    std::vector<hostsim::Rgb> tints;
    for (const hostsim::Image& frame : frames) {
        const hostsim::Rgb tint = tintColour(frame);
        if (std::find(tints.begin(), tints.end(), tint) == tints.end()) {
            tints.push_back(tint);
        }
    }
    const std::filesystem::path path = outDir / "varnix-demo.gif";
    hostsim::writeGif(path, frames, animationDelayCentiseconds, tints);
    std::cout << "wrote " << path.string() << '\n';
}

// The overlay frames cropped around the stick box, the settings page around its window.
void writeDemoSheet(const std::vector<hostsim::WrittenFrame>& frames,
                    const std::filesystem::path& outDir) {
    std::vector<hostsim::SheetEntry> entries;
    for (const hostsim::WrittenFrame& frame : frames) {
        const bool settingsPage = frame.name.ends_with("settings");
        const int side = frame.name.find("scale") != std::string::npos ? 480 : 320;
        const hostsim::PixelRect around =
            settingsPage ? hostsim::PixelRect{0, 0, 680, 540}
                         : hostsim::PixelRect{960 - side / 2, 540 - side / 2, side, side};
        std::string caption = frame.name;
        for (char& c : caption) {
            c = c == '-' ? ' ' : c;
        }
        entries.push_back({hostsim::crop(frame.image, around), caption});
    }
    const std::filesystem::path path = outDir / "varnix-demo.png";
    hostsim::writePng(path, hostsim::captionedSheet(entries, 4, 320));
    std::cout << "wrote " << path.string() << '\n';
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
        std::cout << demoScript;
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
        commands =
            hostsim::parseScript(arguments.script ? readScript(*arguments.script) : demoScript);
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
    DemoFrames demo;
    hostsim::ScriptRunner runner(
        host, ui,
        {arguments.plugin.value_or(hostsim::moduleBesideProgram(VARNIX_MODULE_FILE)), arguments.out,
         std::cout, arguments.script ? hostsim::FrameDrawer() : demo.drawer(ui)});
    runner.run(commands);
    if (!arguments.script) {
        writeDemoSheet(runner.frames(), arguments.out);
        writeDemoAnimation(demo, arguments.out);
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
