/*
 * Turns the command line into an Options value and writes the usage and help texts. One table
 * serves all three: an entry holds an option's spelling, its help and the function that stores its
 * value, so an option added there is parsed and documented together. parseOptions hands each
 * argument to its entry's function, then compares the screenshots with the frame limit, and throws
 * UsageError for what it refuses. The last two functions work out defaults from the desktop's size
 * and from environment values passed in by the caller.
 */
#include "preview/Options.h"

#include "app/Script.h"
#include "preview/Input.h"
#include "preview/VirtualPad.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace hostsim::preview {
namespace {

// Reads the whole text as a decimal number within low and high, both included. `option` opens the
// error message, so it may be a phrase such as "--size's width".
long wholeNumber(std::string_view option, std::string_view text, long low, long high) {
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, so the end is compared too: "12px"
    // reads 12 but is refused. A number too large for long comes back as an error code.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low ||
        value > high) {
        // The type's own limit stands for no limit, and is said so.
        const std::string range =
            high == std::numeric_limits<long>::max()
                ? "of " + std::to_string(low) + " or more"
                : "from " + std::to_string(low) + " to " + std::to_string(high);
        throw UsageError(std::string(option) + " needs a whole number " + range + ", not \"" +
                         std::string(text) + "\"");
    }
    return value;
}

// One entry of the command line, as the usage, the help and the parser spell it.
struct OptionEntry {
    std::string_view name;  // "--plugin"; the operand's own name, "SCRIPT | -", for the operand
    std::string_view value; // "FILE"; empty for an option that takes none, and for the operand
    std::string help;       // its lines, without the indent
    // The parser calls this without a null check, so every entry has to set it. It gets the
    // option's name so that a shared error text can cite it.
    void (*apply)(Options& options, std::string_view name, std::string_view value) = nullptr;
    // Affects only the usage, which adds "..." to the item. The parser does not consult it: giving
    // --fps twice leaves the later value.
    bool repeatable = false;
    bool padButtonsFollow = false; // SDL's button names are listed under the help
};

void applySize(Options& options, std::string_view, std::string_view size) {
    // Splits at the first x: "1280x720" gives 1280 and 720. An empty side, as in "1280x", or a
    // second x, as in "8x6x2", is refused by wholeNumber.
    const std::size_t cross = size.find('x');
    if (cross == std::string_view::npos) {
        throw UsageError("--size needs WIDTHxHEIGHT, such as 1280x720, not \"" + std::string(size) +
                         "\"");
    }
    // As sim.display takes them, so that a recorded session reads back.
    options.size =
        WindowSize{static_cast<int>(
                       wholeNumber("--size's width", size.substr(0, cross), 1, largestDisplaySide)),
                   static_cast<int>(wholeNumber("--size's height", size.substr(cross + 1), 1,
                                                largestDisplaySide))};
}

void applyScreenshot(Options& options, std::string_view, std::string_view shot) {
    // Splits at the first colon, so the path may hold more of them: "12:a:b.png" is frame 12 and
    // path "a:b.png". An empty path is refused here, an empty frame by wholeNumber.
    const std::size_t colon = shot.find(':');
    if (colon == std::string_view::npos || colon + 1 == shot.size()) {
        throw UsageError("--screenshot needs FRAME:PATH, not \"" + std::string(shot) + "\"");
    }
    options.screenshots.push_back({wholeNumber("--screenshot's frame", shot.substr(0, colon), 1,
                                               std::numeric_limits<long>::max()),
                                   std::filesystem::path(shot.substr(colon + 1))});
}

void applyScript(Options& options, std::string_view, std::string_view script) {
    // "-" for standard input is stored the same way, so it counts as a script as well.
    if (options.script) {
        throw UsageError("only one script may be given");
    }
    options.script = script;
}

// The options in the order the usage and the help give them; the operand last. Long as the
// table it holds, an entry an option.
const std::vector<OptionEntry>& optionTable() {
    // Built once, on the first call, and constant from then on, so references and iterators into
    // it stay valid for the rest of the run.
    static const std::vector<OptionEntry> table{
        {.name = "--plugin",
         .value = "FILE",
         .help = "the plugin module (default: the one beside varnix-preview)",
         .apply =
             [](Options& options, std::string_view, std::string_view value) {
                 // Stored as given; the functions in this table do not look at the file system.
                 options.plugin = value;
             }},
        {.name = "--host-dir",
         .value = "DIR",
         .help = "the host folder (default: $XDG_DATA_HOME/varnix/host, else\n"
                 "~/.local/share/varnix/host); printed first as 'host-dir PATH'",
         .apply =
             [](Options& options, std::string_view, std::string_view value) {
                 options.hostDir = value;
             }},
        {.name = "--size",
         .value = "WxH",
         .help = "the window's size, each side from 1 to " + std::to_string(largestDisplaySide) +
                 " [the largest 16:9\nsize on the desktop, up to 1920x1080]; it is resizable",
         .apply = applySize},
        {.name = "--fps",
         .value = "N",
         .help = "frames a second where the display has no vsync [" +
                 std::to_string(Options{}.fps) + "]",
         .apply =
             [](Options& options, std::string_view name, std::string_view value) {
                 // The name goes into the error, as in "--fps needs a whole number from 1 to
                 // 1000". That range fits an int, so the cast loses nothing.
                 options.fps = static_cast<int>(wholeNumber(name, value, 1, 1000));
             }},
        {.name = "--record",
         .value = "FILE",
         .help = "writes the session as a varnix-sim script that replays it from\n"
                 "a fresh host folder; FILE must not exist (see --force) and is\n"
                 "never the SCRIPT; written beside FILE, which it becomes at the end",
         .apply =
             [](Options& options, std::string_view, std::string_view value) {
                 // --force may come later on the command line, so it cannot be settled here
                 // whether an existing FILE may be replaced.
                 options.record = value;
             }},
        {.name = "--virtual-pad",
         .value = "FILE",
         .help = "attaches a virtual game controller and drives it by FILE:\n"
                 "lines 'FRAME LEFTX LEFTY [BUTTON...]', 'FRAME detach',\n"
                 "'FRAME attach'; LEFTX and LEFTY from -1 to 1 as SDL reports\n"
                 "them, x right and y down; the buttons by SDL's names:",
         .apply = [](Options& options, std::string_view,
                     std::string_view value) { options.virtualPad = value; },
         .padButtonsFollow = true},
        {.name = "--screenshot",
         .value = "FRAME:PATH",
         .help = "writes displayed frame FRAME (from 1) as a PNG; repeatable;\n"
                 "one the session ends before is an error",
         .apply = applyScreenshot,
         .repeatable = true},
        {.name = "--frames",
         .value = "N",
         .help = "quits after N frames, as Esc does",
         .apply =
             [](Options& options, std::string_view name, std::string_view value) {
                 // Passing long's own maximum as the upper limit makes the error say "of 1 or
                 // more". Zero is refused, so a frame limit that is set is at least 1.
                 options.frames = wholeNumber(name, value, 1, std::numeric_limits<long>::max());
             }},
        {.name = "--out",
         .value = "DIR",
         .help = "where the script's and the console's sim.frame NAME write\n"
                 "NAME.png, made when needed [./varnix-out]",
         .apply =
             [](Options& options, std::string_view, std::string_view value) {
                 options.outDir = value;
             }},
        {.name = "--force",
         .value = "",
         .help = "lets --record replace a FILE that exists",
         .apply =
             [](Options& options, std::string_view, std::string_view) {
                 // The empty value text above tells the parser to consume no further argument for
                 // this option.
                 options.force = true;
             }},
        {.name = "SCRIPT | -",
         .value = "",
         .help = "a varnix-sim script played live, one sim.frame a frame (Space\n"
                 "pauses and resumes, . steps one frame); then interactive;\n"
                 "- reads it from standard input. Its sim.display is drawn scaled\n"
                 "to fit the window; the host's own windows keep their size",
         .apply = applyScript},
    };
    return table;
}

const OptionEntry& operand() {
    // Relies on the operand being the table's last entry; an option appended after it would be
    // taken for the operand and would not be found by name.
    return optionTable().back();
}

std::string spelling(const OptionEntry& entry) {
    return entry.value.empty() ? std::string(entry.name)
                               : std::string(entry.name) + " " + std::string(entry.value);
}

// Each line of `text` after `indent`, the first after `first` instead.
std::string indented(std::string_view first, std::string_view text, std::size_t indent) {
    std::string out(first);
    // Pads the first line out to the indent. A longer `first` is kept whole rather than cut, and
    // the text then starts right after it.
    out.resize(std::max(out.size(), indent), ' ');
    // The <= lets an empty text still produce its one line. On the last line find returns npos,
    // min turns that into the size, and begin then passes it and ends the loop.
    for (std::size_t begin = 0; begin <= text.size();) {
        const std::size_t end = std::min(text.find('\n', begin), text.size());
        if (begin != 0) {
            out += std::string(indent, ' ');
        }
        out += std::string(text.substr(begin, end - begin)) + '\n';
        begin = end + 1;
    }
    return out;
}

// SDL's names, in lines as wide as the rest of the help.
std::string padButtonLines(std::size_t indent) {
    constexpr std::size_t widest = 62;
    std::string lines;
    std::string line;
    for (const std::string& name : padButtonNames()) {
        // The 1 is the space before the name: a line of 58 characters and a name of 4 make 63,
        // over 62, so the name starts a new line. The empty test keeps an overlong name from
        // writing a blank line first.
        if (!line.empty() && line.size() + 1 + name.size() > widest) {
            lines += std::string(indent, ' ') + line + '\n';
            line.clear();
        }
        line += (line.empty() ? "" : " ") + name;
    }
    // The loop writes a line only when the next name does not fit, so the last one is still
    // pending here.
    return lines + std::string(indent, ' ') + line + '\n';
}

} // namespace

Options parseOptions(const std::vector<std::string_view>& arguments) {
    Options options;
    // Help and version count only as the sole argument. Among others they go through the table,
    // which has no such entry, and end as an unknown option.
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        options.action = Options::Action::Help;
        return options;
    }
    if (arguments.size() == 1 && arguments[0] == "--version") {
        options.action = Options::Action::Version;
        return options;
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // A lone "-" is the operand for standard input, though it starts like an option.
        if (argument == "-" || !argument.starts_with("-")) {
            operand().apply(options, operand().name, argument);
            continue;
        }
        const auto& table = optionTable();
        const auto namedEnd = table.end() - 1; // the operand has no option's name
        const auto entry = std::find_if(table.begin(), namedEnd,
                                        [&](const OptionEntry& e) { return e.name == argument; });
        if (entry == namedEnd) {
            throw UsageError("unknown option " + std::string(argument));
        }
        if (entry->value.empty()) {
            entry->apply(options, argument, {});
            continue;
        }
        if (i + 1 >= arguments.size()) {
            throw UsageError(std::string(argument) + " needs a value");
        }
        // The next argument is taken whatever it looks like, so a value may begin with "-".
        // Advancing i keeps it from being parsed again as an option or script.
        entry->apply(options, argument, arguments[++i]);
    }
    // Done after the loop because --frames may come before or after --screenshot. With --frames
    // 100, a shot of frame 100 passes and one of 101 is refused.
    for (const Screenshot& shot : options.screenshots) {
        if (options.frames && shot.frame > *options.frames) {
            throw UsageError("--screenshot of frame " + std::to_string(shot.frame) +
                             " would never be taken: --frames quits after frame " +
                             std::to_string(*options.frames));
        }
    }
    return options;
}

std::string usage() {
    constexpr std::string_view program = "varnix-preview";
    constexpr std::size_t widest = 96;
    const std::string start = "usage: " + std::string(program);
    std::string out = start;
    std::size_t lineStart = 0;
    for (const OptionEntry& entry : optionTable()) {
        const std::string item = "[" + spelling(entry) + "]" + (entry.repeatable ? "..." : "");
        // Measures the current line with a space and the item added. The first line reaches 93
        // characters with --record; --virtual-pad would make it 114, over 96, so it opens the next
        // line under the first item.
        if (out.size() - lineStart + 1 + item.size() > widest) {
            out += '\n';
            lineStart = out.size();
            out += std::string(start.size(), ' ');
        }
        out += " " + item;
    }
    // Indents by the length of "usage: ", so that the program's name stands under the one above.
    return out + "\n" + std::string(start.size() - program.size(), ' ') + std::string(program) +
           " --help | -h | --version\n";
}

std::string help() {
    // Just fits the longest spelling: "  --screenshot FRAME:PATH  " is 27 characters with its
    // spaces. A longer option needs a larger column to keep the help aligned.
    constexpr std::size_t column = 27;
    std::string out = usage() + "\n" +
                      "Loads the Varnix plugin module into the simulated host of varnix-sim and "
                      "shows it live in a\n"
                      "window, driven by a game controller, the keyboard or the mouse.\n"
                      "\n";
    for (const OptionEntry& entry : optionTable()) {
        out += indented("  " + spelling(entry) + "  ", entry.help, column);
        if (entry.padButtonsFollow) {
            out += padButtonLines(column);
        }
    }
    return out +
           "\n"
           "Keys: F1 help, F2 the settings page, F3 hides or shows the Game window, F6 the "
           "console\n"
           "line (host console lines and sim. commands). Esc closes the console, the help or a "
           "popup,\n"
           "and quits when none is open (the plugin is unloaded and saves its file). Without a\n"
           "controller, " +
           moveKeyNames + " move the stick, " + foldKeyNames +
           " air roll left and right.\n"
           "\n"
           "Exit codes: 0 done; 2 usage error or bad line of a file; 1 any other failure.\n";
}

WindowSize defaultWindowSize(int usableWidth, int usableHeight) {
    // The last term is the widest 16:9 width the usable height allows. For 1366 x 768 it is 1365,
    // the smallest of the three.
    const int width = std::min({1920, usableWidth, usableHeight * 16 / 9});
    // Less than one 16-pixel step would come out as 0 x 0. The area itself is used instead, each
    // side raised to at least 1.
    if (width < 16) {
        return {std::max(usableWidth, 1), std::max(usableHeight, 1)};
    }
    // A width that a whole number of 16:9 steps makes, so that the height is exact.
    const int steps = width / 16;
    // 1365 / 16 gives 85 steps, hence 1360 x 765. Rounding down keeps both sides within the usable
    // area.
    return {steps * 16, steps * 9};
}

std::filesystem::path defaultHostFolder(const char* xdgDataHome, const char* home) {
    // An empty or relative XDG_DATA_HOME is to be ignored, as the base directory rules say.
    if (xdgDataHome != nullptr && std::filesystem::path(xdgDataHome).is_absolute()) {
        return std::filesystem::path(xdgDataHome) / "varnix" / "host";
    }
    // An empty HOME counts as unset, since it would give a relative folder that depends on the
    // working directory. This throws a plain runtime_error, not a UsageError, so a handler for
    // usage errors does not catch it.
    if (home == nullptr || *home == '\0') {
        throw std::runtime_error("neither XDG_DATA_HOME nor HOME is set; give --host-dir");
    }
    return std::filesystem::path(home) / ".local" / "share" / "varnix" / "host";
}

} // namespace hostsim::preview
