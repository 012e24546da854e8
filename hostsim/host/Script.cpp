/*
 * Turns script text into a list of commands and carries such a list out against the host and its
 * window. parseScript checks names, word counts, choices and ranges and throws at the first bad
 * line, so no list comes back from a faulty script. ScriptRunner relies on those checks: runOne
 * indexes the numbers and converts them without testing them again. Files, variables and the
 * module are first touched while running, so failures there stop the run partway, with the earlier
 * commands already done.
 */
#include "host/Script.h"

#include "render/Png.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>

namespace hostsim {

namespace {

// Splits at runs of spaces and tabs, so no word is empty. The words are views into the line's
// characters and must not outlive them.
std::vector<std::string_view> wordsOf(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    while (start < line.size()) {
        const std::size_t begin = line.find_first_not_of(" \t", start);
        if (begin == std::string_view::npos) {
            break;
        }
        // The last word has no blank after it: find_first_of then gives npos, which min turns into
        // the line's length.
        const std::size_t end = std::min(line.find_first_of(" \t", begin), line.size());
        words.push_back(line.substr(begin, end - begin));
        start = end;
    }
    return words;
}

// Reads a whole word as a float: "nan", "inf" and "-0" included.
float floatArgument(std::size_t line, std::string_view word) {
    float value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The end must be reached too, or "1.5x" would pass as 1.5. A value too large for a float,
    // such as 1e99, is refused through the error code.
    if (error != std::errc() || end != word.data() + word.size()) {
        throw ScriptError(line, "'" + std::string(word) + "' is not a number");
    }
    return value;
}

// Parsed as an int, so "2.5" is refused, and returned as a float because Command keeps its numbers
// as floats. The limits used here go up to 8192, which a float holds exactly.
float integerArgument(std::size_t line, std::string_view word, int low, int high) {
    int value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || value < low || value > high) {
        throw ScriptError(line, "'" + std::string(word) + "' is not a whole number from " +
                                    std::to_string(low) + " to " + std::to_string(high));
    }
    return static_cast<float>(value);
}

// Collects the options while comparing them, so that when none matches the list is complete for
// the message, as in "on|off". Letter case counts.
std::string choice(std::size_t line, std::string_view word,
                   std::initializer_list<std::string_view> allowed) {
    std::string list;
    for (const std::string_view option : allowed) {
        if (word == option) {
            return std::string(word);
        }
        list += (list.empty() ? "" : "|") + std::string(option);
    }
    throw ScriptError(line, "'" + std::string(word) + "' is not one of " + list);
}

// A frame name becomes a file name in the output folder, so it may not name any other place.
bool isPlainFileName(std::string_view name) {
    // Refusing a leading dot rules out "." and ".." as well as hidden files. The 100 characters do
    // not include the ".png" that runOne adds.
    if (name.empty() || name.size() > 100 || name.front() == '.') {
        return false;
    }
    for (const char c : name) {
        // The ranges are spelled out so that the locale has no say; a slash or backslash falls
        // outside them, which keeps the name within one folder.
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

// One row of the table that parseSimCommand looks commands up in: the word counts are checked
// against it, and usage is the message when they don't fit.
struct Shape {
    std::string_view name;
    Command::Kind kind;
    std::size_t minWords; // after the command name
    std::size_t maxWords;
    std::string_view usage;
};

// A new command needs a row here, a case in parseSimCommand if it takes arguments, and a case in
// runOne. Names must be unique, as the lookup keeps the last match.
constexpr Shape shapes[] = {
    {"sim.load", Command::Kind::Load, 0, 0, "sim.load"},
    {"sim.unload", Command::Kind::Unload, 0, 0, "sim.unload"},
    {"sim.display", Command::Kind::Display, 2, 2, "sim.display W H"},
    {"sim.match", Command::Kind::Match, 1, 1, "sim.match none|offline|online|ended"},
    {"sim.car", Command::Kind::Car, 1, 1, "sim.car none|nocontroller|present"},
    {"sim.input", Command::Kind::Input, 3, 3, "sim.input H V R"},
    {"sim.threshold", Command::Kind::Threshold, 1, 1, "sim.threshold T"},
    {"sim.settings", Command::Kind::Settings, 1, 1, "sim.settings on|off"},
    {"sim.mouse", Command::Kind::Mouse, 2, 3, "sim.mouse X Y [down|up]"},
    {"sim.frame", Command::Kind::Frame, 0, 1, "sim.frame [NAME]"},
    {"sim.print", Command::Kind::Print, 1, 1, "sim.print NAME"},
    {"sim.cfg", Command::Kind::Cfg, 0, 0, "sim.cfg"},
    {"sim.backdrop", Command::Kind::Backdrop, 3, 3, "sim.backdrop R G B"},
    {"sim.trace", Command::Kind::Trace, 1, 1, "sim.trace on|off"},
};

// The words must include the command's name at index 0; parseScript passes no empty list.
Command parseSimCommand(std::size_t line, const std::vector<std::string_view>& words) {
    const Shape* shape = nullptr;
    for (const Shape& candidate : shapes) {
        if (candidate.name == words[0]) {
            shape = &candidate;
        }
    }
    if (shape == nullptr) {
        throw ScriptError(line, "unknown command '" + std::string(words[0]) + "'");
    }
    const std::size_t count = words.size() - 1;
    // Checked before the switch, which then reads words[1] and onwards without testing that they
    // exist. For sim.mouse, 2 or 3 words pass, and 1 or 4 give the usage message.
    if (count < shape->minWords || count > shape->maxWords) {
        throw ScriptError(line, "usage: " + std::string(shape->usage));
    }
    Command command;
    command.line = line;
    command.kind = shape->kind;
    using Kind = Command::Kind;
    switch (shape->kind) {
    case Kind::Display:
        command.numbers = {integerArgument(line, words[1], 1, 8192),
                           integerArgument(line, words[2], 1, 8192)};
        break;
    case Kind::Match:
        command.text = choice(line, words[1], {"none", "offline", "online", "ended"});
        break;
    case Kind::Car:
        command.text = choice(line, words[1], {"none", "nocontroller", "present"});
        break;
    case Kind::Input:
        command.numbers = {floatArgument(line, words[1]), floatArgument(line, words[2]),
                           floatArgument(line, words[3])};
        break;
    case Kind::Threshold:
        command.numbers = {floatArgument(line, words[1])};
        break;
    case Kind::Settings:
    case Kind::Trace:
        command.text = choice(line, words[1], {"on", "off"});
        break;
    case Kind::Mouse:
        command.numbers = {floatArgument(line, words[1]), floatArgument(line, words[2])};
        // Without the third word button stays -1, and runOne then keeps the mouse button as it is.
        if (count == 3) {
            command.button = choice(line, words[3], {"down", "up"}) == "down" ? 1 : 0;
        }
        break;
    case Kind::Frame:
        // A frame without a name leaves the text empty, which tells runOne to draw it but write no
        // picture.
        if (count == 1) {
            if (!isPlainFileName(words[1])) {
                throw ScriptError(line, "'" + std::string(words[1]) +
                                            "' is not a plain file name (letters, digits, "
                                            "'-', '_' and '.', not starting with '.')");
            }
            command.text = std::string(words[1]);
        }
        break;
    case Kind::Print:
        command.text = std::string(words[1]);
        break;
    case Kind::Backdrop:
        command.numbers = {integerArgument(line, words[1], 0, 255),
                           integerArgument(line, words[2], 0, 255),
                           integerArgument(line, words[3], 0, 255)};
        break;
    // These take no arguments. Console has no row in the table, so it doesn't come up here; its
    // case keeps the switch complete.
    case Kind::Console:
    case Kind::Load:
    case Kind::Unload:
    case Kind::Cfg:
        break;
    }
    return command;
}

// Tells a missing or unopenable file from an empty one: both return an empty string, but found is
// false for the first.
std::string readWhole(const std::filesystem::path& path, bool& found) {
    std::ifstream in(path, std::ios::binary);
    found = static_cast<bool>(in);
    return found ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

// Expects a word that choice() has let through; any word not tested for here becomes Offline.
MatchState matchState(const std::string& text) {
    if (text == "none") {
        return MatchState::None;
    }
    if (text == "online") {
        return MatchState::Online;
    }
    return text == "ended" ? MatchState::Ended : MatchState::Offline;
}

// As with matchState, the last state stands for any word not tested for, here "present".
CarState carState(const std::string& text) {
    if (text == "none") {
        return CarState::None;
    }
    return text == "nocontroller" ? CarState::NoController : CarState::Present;
}

// The value must lie from 0 to 255, as parsing ensures for sim.backdrop; converting a float
// outside the type's range is undefined.
std::uint8_t channel(float value) {
    return static_cast<std::uint8_t>(value);
}

} // namespace

std::filesystem::path pluginConfigFile(const std::filesystem::path& hostFolder) {
    return hostFolder / "cfg" / "varnix.cfg";
}

std::vector<Command> parseScript(std::string_view source) {
    std::vector<Command> commands;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    // The test includes the end of the text, so that a last line without a newline is read. For
    // "a\nb", of size 3, start goes 0, 2 and then 4, which ends the loop. A text ending in a
    // newline yields one more empty line, which is skipped below.
    while (start <= source.size()) {
        std::size_t end = source.find('\n', start);
        if (end == std::string_view::npos) {
            end = source.size();
        }
        std::string_view line = source.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        // Lines from a file with CRLF endings would otherwise carry the carriage return into their
        // last word.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::vector<std::string_view> words = wordsOf(line);
        // Skipped lines have been counted already, so the numbers in errors match the script as an
        // editor shows it.
        if (words.empty() || words[0].front() == '#') {
            continue;
        }
        if (words[0].starts_with("sim.")) {
            commands.push_back(parseSimCommand(lineNumber, words));
        } else {
            // The line goes to the host unsplit, with its own spacing; kind is left at its
            // default, Console.
            Command console;
            console.line = lineNumber;
            console.text = std::string(line);
            commands.push_back(std::move(console));
        }
    }
    return commands;
}

ScriptRunner::ScriptRunner(PluginHost& pluginHost, HostUi& hostUi, Options runOptions)
    : host(pluginHost), ui(hostUi), options(std::move(runOptions)) {}

void ScriptRunner::run(const std::vector<Command>& commands) {
    for (const Command& command : commands) {
        runOne(command);
    }
}

void ScriptRunner::runOne(const Command& command) {
    using Kind = Command::Kind;
    World& world = host.world();
    std::ostream& out = options.out;
    switch (command.kind) {
    case Kind::Console:
        host.runConsoleLine(command.text);
        break;
    case Kind::Load:
        host.load(options.pluginPath);
        break;
    case Kind::Unload:
        host.unload();
        break;
    case Kind::Display:
        // Parsing gave whole numbers from 1 to 8192, so the conversion back to int loses nothing.
        ui.setDisplaySize(static_cast<int>(command.numbers[0]),
                          static_cast<int>(command.numbers[1]));
        break;
    case Kind::Match:
        world.setMatch(matchState(command.text));
        break;
    case Kind::Car:
        world.setCar(carState(command.text));
        break;
    case Kind::Input: {
        ControllerInput input;
        input.horizontal = command.numbers[0];
        input.vertical = command.numbers[1];
        input.fold = command.numbers[2];
        // The input is stored before the event is delivered, so that whoever handles the event
        // finds the new values in the world.
        world.setInput(input);
        world.deliverEvent(playerInputEventName);
        break;
    }
    case Kind::Threshold: {
        // Starts from default settings, so fields other than the threshold go back to their
        // defaults.
        GamepadSettings settings;
        settings.dodgeInputThreshold = command.numbers[0];
        world.setGamepadSettings(settings);
        world.deliverEvent(setDodgeThresholdEventName);
        break;
    }
    case Kind::Settings:
        ui.showSettings(command.text == "on");
        break;
    case Kind::Mouse:
        ui.setMouse(command.numbers[0], command.numbers[1],
                    command.button < 0 ? ui.mouseButtonDown() : command.button == 1);
        break;
    case Kind::Frame: {
        ui.frame();
        if (!command.text.empty()) {
            // The picture is taken after ui.frame(), so it shows the frame just drawn.
            Image image = ui.picture();
            std::filesystem::create_directories(options.outDir);
            const std::filesystem::path path = options.outDir / (command.text + ".png");
            writePng(path, image);
            out << "wrote " << path.string() << '\n';
            // The image is moved, so this must stay after writePng, which still needs it. The
            // pictures stay in memory for frames() as long as the runner lives.
            written.push_back({command.text, path, std::move(image)});
        }
        break;
    }
    case Kind::Print: {
        const std::optional<std::string> value = world.variableText(command.text);
        if (!value) {
            throw std::runtime_error("line " + std::to_string(command.line) +
                                     ": no settings variable '" + command.text + "'");
        }
        out << command.text << " \"" << *value << "\"\n";
        break;
    }
    case Kind::Cfg: {
        bool found = false;
        const std::string content = readWhole(pluginConfigFile(world.hostFolder()), found);
        out << (found ? content : "(no file)\n");
        break;
    }
    case Kind::Backdrop:
        ui.setBackdrop({channel(command.numbers[0]), channel(command.numbers[1]),
                        channel(command.numbers[2])});
        break;
    case Kind::Trace:
        if (command.text == "on") {
            // The closure stays with the world after this call returns and refers to the stream
            // itself, so the stream must outlive the trace or the trace be turned off first.
            world.setTrace([&out](std::string_view operation, std::string_view args) {
                out << "host: " << operation << (args.empty() ? "" : " ") << args << '\n';
            });
        } else {
            world.setTrace(nullptr);
        }
        break;
    }
    // Flushed after a command that succeeds, so its output is out before the next one starts; one
    // that throws does not get here.
    out.flush();
}

} // namespace hostsim
