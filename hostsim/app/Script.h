// varnix-sim's scripts: one command a line; blank lines and lines starting with '#' are skipped;
// lines starting with "sim." are simulator commands and every other line is a host console line.
//
// The commands are written down once, as rows of one table (Script.cpp): each row gives the
// command's name, its words, its help line and default, how its words read into the typed
// arguments below and back, and what it does. Parsing, formatting, running and the help all
// come from that table.
#pragma once

#include "app/HostNames.h"
#include "app/HostUi.h"
#include "app/Keyboard.h"
#include "app/PluginHost.h"
#include "render/Image.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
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

// Each command's arguments, typed as its words read. The defaults of the host's state are the
// host's own (World.h's starting game, HeadlessPresenter's display and backdrop), which the help
// shows; not these initial values.
namespace sim {
struct ConsoleLine {
    std::string text; // the whole line, run as the host console runs it
    friend bool operator==(const ConsoleLine&, const ConsoleLine&) = default;
};
struct Load {
    friend bool operator==(const Load&, const Load&) = default;
};
struct Unload {
    friend bool operator==(const Unload&, const Unload&) = default;
};
struct Display {
    int width = 0; // pixels, 1..largestDisplaySide
    int height = 0;
    friend bool operator==(const Display&, const Display&) = default;
};
struct Match {
    MatchState state = MatchState::None;
    friend bool operator==(const Match&, const Match&) = default;
};
struct Car {
    CarState state = CarState::None;
    friend bool operator==(const Car&, const Car&) = default;
};
struct Input {
    // Any float, nan and the infinities included; a word beyond a float's range is a bad line.
    float horizontal = 0;
    float vertical = 0;
    float fold = 0;
    friend bool operator==(const Input&, const Input&) = default;
};
struct Threshold {
    float threshold = 0; // any float
    friend bool operator==(const Threshold&, const Threshold&) = default;
};
struct Settings {
    bool shown = false;
    friend bool operator==(const Settings&, const Settings&) = default;
};
struct Mouse {
    float x = 0;                  // pixels from the display's left edge
    float y = 0;                  // pixels from its top edge
    std::optional<bool> leftDown; // none: the button stays as it was
    friend bool operator==(const Mouse&, const Mouse&) = default;
};
struct KeyPress {
    Key key = Key::Enter;
    bool down = false; // held from the next frame on, or let go
    friend bool operator==(const KeyPress&, const KeyPress&) = default;
};
struct Text {
    std::string text; // UTF-8, typed into the next frame; not empty
    friend bool operator==(const Text&, const Text&) = default;
};
struct Frame {
    // Letters, digits, '-', '_' and '.', not starting with '.'; the picture goes to OUT/NAME.png.
    // None: the frame is drawn and not written.
    std::optional<std::string> name;
    friend bool operator==(const Frame&, const Frame&) = default;
};
struct Print {
    std::string variable;
    friend bool operator==(const Print&, const Print&) = default;
};
struct Cfg {
    friend bool operator==(const Cfg&, const Cfg&) = default;
};
struct Backdrop {
    Rgb colour;
    friend bool operator==(const Backdrop&, const Backdrop&) = default;
};
struct Trace {
    bool on = false;
    friend bool operator==(const Trace&, const Trace&) = default;
};
} // namespace sim

using Action =
    std::variant<sim::ConsoleLine, sim::Load, sim::Unload, sim::Display, sim::Match, sim::Car,
                 sim::Input, sim::Threshold, sim::Settings, sim::Mouse, sim::KeyPress, sim::Text,
                 sim::Frame, sim::Print, sim::Cfg, sim::Backdrop, sim::Trace>;

struct Command {
    std::size_t line = 0; // in its script, from 1; 0 for a command made in code
    Action action;
};

// Parses a whole script (LF or CR LF lines); throws ScriptError for the first bad line.
std::vector<Command> parseScript(std::string_view source);

// Parses one line without its line end: nothing for a blank line or a comment. Throws
// ScriptError, with `lineNumber`, for a bad line.
std::optional<Command> parseLine(std::string_view line, std::size_t lineNumber);

// The script line of an action, which parseLine reads back as the same action (floats in their
// shortest form that reads back exactly). Throws std::invalid_argument for an action no line can
// hold: a console line that is blank, a comment or starts with "sim.", a frame name that is not
// a plain file name, a size or channel out of range.
std::string formatLine(const Action& action);

// A simulator command as --help lists it, in the table's order.
struct CommandHelp {
    std::string usage;         // "sim.mouse X Y [down|up]"
    std::string_view help;     // what it does
    std::string_view defaults; // the words in force before the command first runs; may be empty
};
std::vector<CommandHelp> commandHelp();

// A frame the script wrote.
struct WrittenFrame {
    std::string name;
    std::filesystem::path path;
    Image image;
};

// What sim.frame does: draws one UI frame and, when `named`, returns its picture (display-sized
// RGBA, top row first) for the runner to write as OUT/NAME.png. Returning nothing for a named
// frame is an error of the command.
using FrameDrawer = std::function<std::optional<Image>(bool named)>;

// Frames drawn by HostUi through whichever presenter it uses, and the picture of a named one.
FrameDrawer presenterFrames(HostUi& ui);

class ScriptRunner {
public:
    struct Options {
        std::filesystem::path pluginPath; // the module sim.load loads
        std::filesystem::path outDir;     // where sim.frame NAME writes, made when needed
        std::ostream& out;                // what the commands print; flushed after each
        FrameDrawer drawFrame;            // sim.frame's frames; empty: presenterFrames(ui)
        // The script's file: a command that fails is then named "FILE:LINE: why". Without it,
        // only a command's own failures are named, as "line LINE: why", and what the host or
        // the plugin throws goes on as it is.
        std::string scriptName = {};
    };

    // `host`, `ui` and `options.out` must outlive the runner.
    ScriptRunner(PluginHost& host, HostUi& ui, Options options);

    // Runs the commands in order. Throws std::runtime_error (LoadError among them) for a
    // command that fails (see Options::scriptName); the commands after it do not run.
    void run(const std::vector<Command>& commands);
    // Runs one command, as run does, for a caller that paces the commands itself.
    void runCommand(const Command& command);

    // The named frames written so far, in order.
    const std::vector<WrittenFrame>& frames() const { return written; }

private:
    PluginHost& host;
    HostUi& ui;
    Options options;
    std::vector<WrittenFrame> written;
};

} // namespace hostsim
