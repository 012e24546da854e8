// varnix-sim's scripts: one command a line; blank lines and lines starting with '#' are skipped;
// lines starting with "sim." are simulator commands and every other line is a host console line.
#pragma once

#include "host/HostUi.h"
#include "host/PluginHost.h"
#include "render/Image.h"

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hostsim {

// A line that is not a valid command; nothing of the script runs.
class ScriptError : public std::runtime_error {
public:
    ScriptError(std::size_t line, const std::string& why)
        : std::runtime_error(why), lineNumber(line) {}
    std::size_t line() const { return lineNumber; }

private:
    std::size_t lineNumber;
};

struct Command {
    enum class Kind {
        Console,
        Load,
        Unload,
        Display,
        Match,
        Car,
        Input,
        Threshold,
        Settings,
        Mouse,
        Frame,
        Print,
        Cfg,
        Backdrop,
        Trace,
    };
    std::size_t line = 0;
    Kind kind = Kind::Console;
    std::string text;           // the console line, a frame or variable name, or a choice
    std::vector<float> numbers; // the numeric arguments
    int button = -1;            // sim.mouse: 1 down, 0 up, -1 as before
};

// Parses a whole script; throws ScriptError for the first bad line.
std::vector<Command> parseScript(std::string_view source);

// A frame the script wrote.
struct WrittenFrame {
    std::string name;
    std::filesystem::path path;
    Image image;
};

class ScriptRunner {
public:
    struct Options {
        std::filesystem::path pluginPath; // the module sim.load loads
        std::filesystem::path outDir;     // where sim.frame NAME writes
        std::ostream& out;                // what the commands print
    };

    ScriptRunner(PluginHost& host, HostUi& ui, Options options);

    // Runs the commands in order. Throws std::runtime_error (LoadError among them) for a
    // command that fails; the commands after it do not run.
    void run(const std::vector<Command>& commands);

    const std::vector<WrittenFrame>& frames() const { return written; }

private:
    void runOne(const Command& command);

    PluginHost& host;
    HostUi& ui;
    Options options;
    std::vector<WrittenFrame> written;
};

// The game functions whose events the simulator delivers.
inline constexpr const char* playerInputEventName = "Function TAGame.PlayerInput_TA.PlayerInput";
inline constexpr const char* setDodgeThresholdEventName =
    "Function TAGame.GFxData_Settings_TA.SetDodgeInputThreshold";

// The configuration file of the plugin under the host folder.
std::filesystem::path pluginConfigFile(const std::filesystem::path& hostFolder);

} // namespace hostsim
