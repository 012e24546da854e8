/*
 * Turns script text into typed actions, actions back into text, and runs them on the simulated
 * host. Small word types say how a run of words becomes a value and back; fields tie them to
 * members of an argument struct, and rows gather the fields with a function to run. A row erases
 * its argument type, so parsing, formatting, running and help can share one static table, found by
 * a command's name or by its index in the Action variant. A script is parsed whole before a runner
 * sees its commands, so a bad line stops it before anything has run.
 */
#include "app/Script.h"

#include "render/Png.h"
#include "sdk/TextLines.h"
#include "sdk/VariableText.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <limits>
#include <ostream>
#include <span>
#include <system_error>
#include <utility>

namespace hostsim {

namespace {

using Words = std::span<const std::string_view>;

// Why a word does not read; the line number is added where the whole line is known.
class BadWord : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string inQuotes(std::string_view word) {
    return "\"" + std::string(word) + "\"";
}

// Uses std::to_chars, so the text does not depend on the locale, and a float comes out in the
// shortest form that reads back to the same value. The 32 characters are enough for the ints and
// floats written here; if they were not, the result would be an empty string.
template <typename Number> std::string numberText(Number value) {
    char text[32];
    const auto [end, error] = std::to_chars(std::begin(text), std::end(text), value);
    return error == std::errc() ? std::string(text, end) : std::string();
}

// A frame name becomes a file name in the output folder, so it may not name any other place.
bool isPlainFileName(std::string_view name) {
    // Refusing a leading '.' rules out "." and ".." as well as hidden files. The 100 characters do
    // not count the ".png" that writeFrame adds.
    if (name.empty() || name.size() > 100 || name.front() == '.') {
        return false;
    }
    for (const char c : name) {
        // Path separators, drive colons and spaces all fall outside this set. The ranges are
        // spelled out so that the locale has no say and a negative char is simply refused.
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

// How a run of words reads into a T, and how a T is written back as those words.
template <typename T> struct WordType {
    // Their number is also the number of words that read is given, because field takes its word
    // count from here.
    std::vector<std::string> placeholders; // one a word, as the usage line shows them
    std::function<T(Words)> read;          // throws BadWord
    std::function<std::string(const T&)> write;
};

// Whether a decimal number that is out of a float's range is beyond the largest float, rather
// than nearer 0 than the smallest one after 0.
bool beyondLargestFloat(std::string_view word) {
    double value = 0;
    // Many words that overflow or underflow a float still fit a double, and comparing with 1 tells
    // the two cases apart: "1e39" reads as a value above 1, "1e-60" as one below it.
    if (std::from_chars(word.data(), word.data() + word.size(), value).ec == std::errc()) {
        return value > 1 || value < -1;
    }
    // Out of a double's range too: the exponent says which way, or else the digits before the
    // point do.
    const std::size_t exponent = word.find_first_of("eE");
    // The sign after the 'e' decides: "1e400" is too large, "1e-400" too near 0. The size test
    // keeps the index inside the word.
    if (exponent != std::string_view::npos) {
        return exponent + 1 >= word.size() || word[exponent + 1] != '-';
    }
    // Without an exponent, a digit other than 0 before the point means a large number. In
    // "-0.000...1" the whole part is "-0", nothing but '-' and '0' is found, and the answer is
    // false.
    const std::string_view whole = word.substr(0, word.find('.'));
    return whole.find_first_not_of("-0") != std::string_view::npos;
}

// Reads a whole word as a float: "nan", "inf" and "-0" included. Written in the shortest form
// that reads back to the same float.
WordType<float> number(std::string placeholder) {
    return {{std::move(placeholder)},
            [](Words words) {
                float value = 0;
                const std::string_view word = words[0];
                const auto [end, error] =
                    std::from_chars(word.data(), word.data() + word.size(), value);
                // std::from_chars leaves value unchanged when the number is out of range, so this
                // case has to be caught by its error code. The end must also be the word's end:
                // "1e39x" goes on to the next test and is reported as no number.
                if (error == std::errc::result_out_of_range && end == word.data() + word.size()) {
                    constexpr float largest = std::numeric_limits<float>::max();
                    throw BadWord(inQuotes(word) + " is out of a float's range: " +
                                  (beyondLargestFloat(word)
                                       ? "floats go from " + numberText(-largest) + " to " +
                                             numberText(largest)
                                       : "none lies nearer 0 than " +
                                             numberText(std::numeric_limits<float>::denorm_min()) +
                                             " but 0 itself"));
                }
                // Comparing the end catches words that merely start with a number: "1.5x" parses
                // as 1.5 and stops at the 'x'.
                if (error != std::errc() || end != word.data() + word.size()) {
                    throw BadWord(inQuotes(word) + " is not a number");
                }
                return value;
            },
            [](const float& value) {
                return numberText(value);
            }};
}

// Both bounds are included, and both kinds of failure name the range.
int readWholeNumber(std::string_view word, int low, int high) {
    const std::string range = numberText(low) + " to " + numberText(high);
    int value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // Tested before the range, so that "12x" is called no whole number, whatever its digits say.
    // Digits too many for an int still reach the word's end, and are let through to the range
    // message below.
    if (end != word.data() + word.size() ||
        (error != std::errc() && error != std::errc::result_out_of_range)) {
        throw BadWord(inQuotes(word) + " is not a whole number from " + range);
    }
    // The error code is needed beside the comparisons: "99999999999" leaves value at 0, which
    // would pass for a range that includes 0.
    if (error == std::errc::result_out_of_range || value < low || value > high) {
        throw BadWord(inQuotes(word) + " is out of the range " + range);
    }
    return value;
}

// Writing does not check the range. A value outside it is caught when formatLine reads its line
// back.
WordType<int> wholeNumber(std::string placeholder, int low, int high) {
    return {{std::move(placeholder)},
            [low, high](Words words) { return readWholeNumber(words[0], low, high); },
            [](const int& value) {
                return numberText(value);
            }};
}

// Three words, each a whole number from 0 to 255.
WordType<Rgb> colour() {
    return {{"R", "G", "B"},
            [](Words words) {
                const auto channel = [](std::string_view word) {
                    // The cast loses nothing, since readWholeNumber has already refused numbers
                    // outside 0 to 255.
                    return static_cast<std::uint8_t>(readWholeNumber(word, 0, 255));
                };
                // Braces evaluate from left to right, so with several bad channels the first one
                // is reported.
                return Rgb{channel(words[0]), channel(words[1]), channel(words[2])};
            },
            [](const Rgb& value) {
                return numberText(int{value.r}) + " " + numberText(int{value.g}) + " " +
                       numberText(int{value.b});
            }};
}

// One of a few words, each standing for a value; the usage shows them all, or the placeholder
// when it is given.
template <typename T>
WordType<T> oneOf(std::vector<std::pair<std::string_view, T>> options,
                  std::string placeholder = {}) {
    // Built once for two uses: the usage line and the message for a wrong word. Two options "down"
    // and "up" give "down|up".
    std::string list;
    for (const auto& option : options) {
        list += (list.empty() ? "" : "|") + std::string(option.first);
    }
    // Both functions keep their own copy of the options, but the words in it are views, so the
    // names they point to must live as long as the table does.
    return {{placeholder.empty() ? list : std::move(placeholder)},
            [options, list](Words words) {
                for (const auto& [word, value] : options) {
                    if (word == words[0]) {
                        return value;
                    }
                }
                // Shows the full list even where the usage has a placeholder instead, as it does
                // for the key names of sim.key.
                throw BadWord(inQuotes(words[0]) + " is not one of " + list);
            },
            [options, list](const T& value) {
                // The first match wins, so if two words stood for one value, the earlier one would
                // be written.
                for (const auto& [word, optionValue] : options) {
                    if (optionValue == value) {
                        return std::string(word);
                    }
                }
                throw std::invalid_argument("a value that none of " + list + " stands for");
            }};
}

WordType<bool> onOff() {
    return oneOf<bool>({{"on", true}, {"off", false}});
}

WordType<std::string> anyWord(std::string placeholder) {
    return {{std::move(placeholder)},
            [](Words words) { return std::string(words[0]); },
            [](const std::string& value) {
                // An empty text would vanish from the line and one with a space would split: "my
                // var" would read back as two words.
                if (value.empty() || value.find_first_of(" \t") != std::string::npos) {
                    throw std::invalid_argument(inQuotes(value) + " is not one word");
                }
                return value;
            }};
}

// A whole line's text, or the rest of one, as it was.
WordType<std::string> wholeLine(std::string placeholder) {
    // Its single word is cut by parseCommand, not by splitting at spaces. Writing accepts any text
    // and leaves it to formatLine to refuse what cannot stand on a line.
    return {{std::move(placeholder)},
            [](Words words) { return std::string(words[0]); },
            [](const std::string& value) {
                return value;
            }};
}

// The same test guards both directions, with different exceptions: BadWord when reading, which
// becomes a ScriptError with its line, and std::invalid_argument when writing, which formatLine
// lets through.
WordType<std::string> plainFileName(std::string placeholder) {
    return {{std::move(placeholder)},
            [](Words words) {
                if (!isPlainFileName(words[0])) {
                    throw BadWord(inQuotes(words[0]) +
                                  " is not a plain file name (letters, digits, '-', '_' and '.', "
                                  "not starting with '.')");
                }
                return std::string(words[0]);
            },
            [](const std::string& value) {
                if (!isPlainFileName(value)) {
                    throw std::invalid_argument(inQuotes(value) + " is not a plain file name");
                }
                return value;
            }};
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

// One member of a command's arguments and the words it is read from. A member of optional type
// is an optional word at the end of the line.
template <typename Args> struct Field {
    std::string usage;
    std::size_t wordCount;
    bool optional;
    std::function<void(Args&, Words)> read;
    std::function<std::optional<std::string>(const Args&)> write; // nothing when absent
};

// Hides T behind std::function, so that fields of different types can stand in one vector for the
// same Args. The functions of the word type are copied in, and the WordType itself need not
// outlive the call.
template <typename Args, typename T> Field<Args> field(T Args::*member, WordType<T> type) {
    return {joined(type.placeholders), type.placeholders.size(), false,
            [member, read = type.read](Args& args, Words words) { args.*member = read(words); },
            [member, write = type.write](const Args& args) -> std::optional<std::string> {
                return write(args.*member);
            }};
}

// Chosen by the member's type alone: for an optional member the overload above would deduce two
// different types for T and drops out. The word type is still that of the plain value, and the
// brackets mark the word as optional in the usage.
template <typename Args, typename T>
Field<Args> field(std::optional<T> Args::*member, WordType<T> type) {
    return {"[" + joined(type.placeholders) + "]", type.placeholders.size(), true,
            [member, read = type.read](Args& args, Words words) { args.*member = read(words); },
            [member, write = type.write](const Args& args) -> std::optional<std::string> {
                const std::optional<T>& value = args.*member;
                return value ? std::optional(write(*value)) : std::nullopt;
            }};
}

// A command of the table that cannot do what it says; named by its line where it has one.
class CommandFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a command acts on while it runs.
struct Stage {
    // Made afresh by runCommand for each command and gone when it returns, so nothing that lives
    // longer may keep a reference to it.
    PluginHost& host;
    HostUi& ui;
    const ScriptRunner::Options& options;
    std::vector<WrittenFrame>& written;
    std::size_t line;

    World& world() { return host.world(); }
    // Throws a type that runCommand can tell from other exceptions, which is how a command's own
    // failure gets its line named even without a script name.
    [[noreturn]] void fail(const std::string& why) const { throw CommandFailure(why); }
};

// One command with its argument type erased. The functions take or give an Action, and format and
// run expect the alternative that this row stands for; std::get throws for another one.
struct Row {
    std::string_view name; // empty for the console line, which has no name of its own
    std::string usage;
    std::string_view help;
    std::string defaults; // the words in force until the command first runs; may be empty
    // Both counts leave out the command's name. For "sim.mouse X Y [down|up]" they are 2 and 3.
    std::size_t minWords;
    std::size_t maxWords;
    std::size_t alternative; // the Action alternative the command's words read into
    std::function<Action(Words)> parse;
    std::function<std::string(const Action&)> format; // the words after the name
    std::function<void(Stage&, const Action&)> run;
    // The command reads the rest of its line after one space as its one word, spaces and all.
    bool restOfLine = false;
};

// Callers name Args explicitly, which lets std::nullopt convert to the defaults and a lambda
// without captures convert to the function pointer. An optional field has to come last, because
// words are handed out in order.
template <typename Args>
Row row(std::string_view name, std::vector<Field<Args>> fields, std::string_view help,
        std::optional<Args> defaults, void (*run)(Stage&, const Args&)) {
    std::string usage(name);
    std::size_t minWords = 0;
    std::size_t maxWords = 0;
    for (const Field<Args>& each : fields) {
        usage += " " + each.usage;
        minWords += each.optional ? 0 : each.wordCount;
        maxWords += each.wordCount;
    }
    // Absent optional members add no text, so a Mouse without a button gives two words. Shared by
    // the defaults shown in the help and by format.
    const auto wordsOf = [fields](const Args& args) {
        std::vector<std::string> texts;
        for (const Field<Args>& each : fields) {
            if (std::optional<std::string> text = each.write(args)) {
                texts.push_back(std::move(*text));
            }
        }
        return joined(texts);
    };
    // The index is taken from an Action made for Args, so the rows may stand in another order than
    // the variant's alternatives.
    return {name,
            usage,
            help,
            defaults ? wordsOf(*defaults) : std::string(),
            minWords,
            maxWords,
            Action(std::in_place_type<Args>).index(),
            [fields](Words words) -> Action {
                Args args{};
                std::size_t at = 0;
                for (const Field<Args>& each : fields) {
                    // With "sim.mouse 10 20" both words are used up when the button's field is
                    // reached, and the member stays empty. Going on would take a subspan past the
                    // end. For required fields, parseCommand has checked the number of words
                    // beforehand.
                    if (each.optional && at == words.size()) {
                        break;
                    }
                    each.read(args, words.subspan(at, each.wordCount));
                    // Moves on by the field's own count: a colour takes three words at once.
                    at += each.wordCount;
                }
                return args;
            },
            [wordsOf](const Action& action) { return wordsOf(std::get<Args>(action)); },
            [run](Stage& stage, const Action& action) {
                run(stage, std::get<Args>(action));
            }};
}

// A row whose one word is the rest of its line.
Row restOfLine(Row each) {
    // Makes parseCommand skip the word count check and pass the text after the name as a single
    // word.
    each.restOfLine = true;
    return each;
}

// Binary mode keeps the line ends as they are in the file. The flag tells a file that did not open
// from an empty one, since both give an empty string.
std::string readWhole(const std::filesystem::path& path, bool& found) {
    std::ifstream in(path, std::ios::binary);
    found = static_cast<bool>(in);
    return found ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

void writeFrame(Stage& stage, const std::string& name, std::optional<Image> picture) {
    // Checked first, so that a missing picture leaves no new folder behind.
    if (!picture) {
        stage.fail("no picture of frame " + inQuotes(name));
    }
    std::filesystem::create_directories(stage.options.outDir);
    const std::filesystem::path path = stage.options.outDir / (name + ".png");
    writePng(path, *picture);
    stage.options.out << "wrote " << path.string() << '\n';
    // Comes last because it moves the image away, which writePng still needs. A name used twice
    // adds a second entry with the same path.
    stage.written.push_back({name, path, std::move(*picture)});
}

// Every command, in the order --help lists them. The console line comes first and is not listed.
// One long function on purpose: the table is read as a whole, a row a command.
const std::vector<Row>& table() {
    using namespace sim;
    // Built on the first call and kept until the program ends. The pointers, references and views
    // that rowFor, rowNamed and commandHelp give out rely on that, so the rows must not change
    // afterwards.
    static const std::vector<Row> rows = {
        row<ConsoleLine>(
            "", {field(&ConsoleLine::text, wholeLine("LINE"))}, "", std::nullopt,
            [](Stage& stage, const ConsoleLine& line) { stage.host.runConsoleLine(line.text); }),
        row<Load>("sim.load", {}, "load the module and call onLoad", std::nullopt,
                  [](Stage& stage, const Load&) { stage.host.load(stage.options.pluginPath); }),
        row<Unload>("sim.unload", {}, "onUnload, deleteMe, unload the module", std::nullopt,
                    [](Stage& stage, const Unload&) { stage.host.unload(); }),
        row<Display>("sim.display",
                     {field(&Display::width, wholeNumber("W", 1, largestDisplaySide)),
                      field(&Display::height, wholeNumber("H", 1, largestDisplaySide))},
                     "display size of later frames",
                     Display{HeadlessPresenter::defaultDisplayWidth,
                             HeadlessPresenter::defaultDisplayHeight},
                     [](Stage& stage, const Display& size) {
                         stage.ui.setDisplaySize(size.width, size.height);
                     }),
        row<Match>("sim.match",
                   {field(&Match::state,
                          oneOf<MatchState>({std::begin(matchNames), std::end(matchNames)}))},
                   "the current match", Match{startingMatch},
                   [](Stage& stage, const Match& match) { stage.world().setMatch(match.state); }),
        row<Car>("sim.car",
                 {field(&Car::state, oneOf<CarState>({std::begin(carNames), std::end(carNames)}))},
                 "the local car", Car{startingCar},
                 [](Stage& stage, const Car& car) { stage.world().setCar(car.state); }),
        row<Input>("sim.input",
                   {field(&Input::horizontal, number("H")), field(&Input::vertical, number("V")),
                    field(&Input::fold, number("R"))},
                   "one player-input event with these values", std::nullopt,
                   [](Stage& stage, const Input& values) {
                       // Starts from a fresh ControllerInput, so nothing is carried over from an
                       // earlier command. The values are handed to the world before the event is
                       // delivered, so that they are in place while it is handled.
                       ControllerInput input;
                       input.horizontal = values.horizontal;
                       input.vertical = values.vertical;
                       input.fold = values.fold;
                       stage.world().setInput(input);
                       stage.world().deliverEvent(playerInputEvent);
                   }),
        row<Threshold>("sim.threshold", {field(&Threshold::threshold, number("T"))},
                       "one set-threshold event with this threshold",
                       Threshold{startingDodgeThreshold},
                       [](Stage& stage, const Threshold& threshold) {
                           // As with sim.input, a fresh object is set before the event goes out;
                           // the settings not named here have their type's initial values.
                           GamepadSettings settings;
                           settings.dodgeInputThreshold = threshold.threshold;
                           stage.world().setGamepadSettings(settings);
                           stage.world().deliverEvent(dodgeThresholdEvent);
                       }),
        row<Settings>(
            "sim.settings", {field(&Settings::shown, onOff())},
            "show the settings page in later frames", Settings{false},
            [](Stage& stage, const Settings& settings) { stage.ui.showSettings(settings.shown); }),
        row<Mouse>("sim.mouse",
                   {field(&Mouse::x, number("X")), field(&Mouse::y, number("Y")),
                    field(&Mouse::leftDown, oneOf<bool>({{"down", true}, {"up", false}}))},
                   "mouse position and left button for later frames", std::nullopt,
                   [](Stage& stage, const Mouse& mouse) {
                       // Without the third word the present button state is passed back in, so
                       // "sim.mouse 10 20" moves the pointer in the middle of a drag without
                       // letting go.
                       stage.ui.setMouse(mouse.x, mouse.y,
                                         mouse.leftDown.value_or(stage.ui.mouseButtonDown()));
                   }),
        row<KeyPress>(
            "sim.key",
            {field(&KeyPress::key, oneOf<Key>({std::begin(keyNames), std::end(keyNames)}, "NAME")),
             field(&KeyPress::down, oneOf<bool>({{"down", true}, {"up", false}}))},
            "a key held or let go in later frames; NAME: enter, escape, tab, backspace, delete, "
            "left, right, up, down, home, end, ctrl, shift or alt",
            std::nullopt,
            [](Stage& stage, const KeyPress& press) { stage.ui.setKey(press.key, press.down); }),
        restOfLine(row<Text>("sim.text", {field(&Text::text, wholeLine("TEXT"))},
                             "the rest of the line (UTF-8, after one space) typed into the next "
                             "frame",
                             std::nullopt,
                             [](Stage& stage, const Text& text) { stage.ui.typeText(text.text); })),
        row<Frame>("sim.frame", {field(&Frame::name, plainFileName("NAME"))},
                   "one UI frame; with NAME also writes OUT/NAME.png", std::nullopt,
                   [](Stage& stage, const Frame& frame) {
                       // Draws for unnamed frames too. The flag tells the drawer whether a picture
                       // is wanted, and what it returns for an unnamed frame is dropped.
                       std::optional<Image> picture =
                           stage.options.drawFrame(frame.name.has_value());
                       if (frame.name) {
                           writeFrame(stage, *frame.name, std::move(picture));
                       }
                   }),
        row<Print>("sim.print", {field(&Print::variable, anyWord("NAME"))},
                   "prints a settings variable as NAME \"VALUE\"", std::nullopt,
                   [](Stage& stage, const Print& print) {
                       const std::optional<std::string> value =
                           stage.world().variableText(print.variable);
                       // fail does not return, so the value is known to be there when it is
                       // printed below.
                       if (!value) {
                           stage.fail("no settings variable " + inQuotes(print.variable));
                       }
                       stage.options.out << configLine(print.variable, *value) << '\n';
                   }),
        row<Cfg>("sim.cfg", {}, "prints the configuration file, or (no file)", std::nullopt,
                 [](Stage& stage, const Cfg&) {
                     const std::filesystem::path file =
                         pluginConfigFile(stage.world().hostFolder());
                     std::error_code ignored;
                     // Some platforms open a folder as a stream without an error, and it would
                     // then look like an empty file. The overload with an error code does not
                     // throw, and a path that does not exist gives false and goes on to "(no
                     // file)".
                     if (std::filesystem::is_directory(file, ignored)) {
                         stage.fail("cannot read " + file.string() + ": it is a folder");
                     }
                     bool found = false;
                     const std::string content = readWhole(file, found);
                     // The content goes out unchanged, with no line end added, so an empty file
                     // prints nothing.
                     stage.options.out << (found ? content : "(no file)\n");
                 }),
        row<Backdrop>(
            "sim.backdrop", {field(&Backdrop::colour, colour())}, "opaque backdrop behind the UI",
            Backdrop{HeadlessPresenter::defaultBackdrop},
            [](Stage& stage, const Backdrop& backdrop) { stage.ui.setBackdrop(backdrop.colour); }),
        row<Trace>(
            "sim.trace", {field(&Trace::on, onOff())},
            "prints each host operation the plugin calls", std::nullopt,
            [](Stage& stage, const Trace& trace) {
                if (!trace.on) {
                    stage.world().setTrace(nullptr);
                    return;
                }
                // The trace stays set after this command, when the stage is gone, so the function
                // captures the stream itself and not the stage. The stream has to live as long as
                // the trace is set.
                std::ostream& out = stage.options.out;
                stage.world().setTrace([&out](std::string_view operation, std::string_view args) {
                    out << "host: " << operation << (args.empty() ? "" : " ") << args << '\n';
                });
            }),
    };
    return rows;
}

const Row& rowFor(std::size_t alternative) {
    for (const Row& each : table()) {
        if (each.alternative == alternative) {
            return each;
        }
    }
    // Reached when a type is added to Action without a row in the table. A new command needs both.
    throw std::logic_error("a command without a row in the command table");
}

// Needs the exact name and gives null for an unknown one. The console line's row is passed over,
// as it has no name to be found by.
const Row* rowNamed(std::string_view name) {
    for (const Row& each : table()) {
        if (!each.name.empty() && each.name == name) {
            return &each;
        }
    }
    return nullptr;
}

// A line that holds a command, and its words.
Command parseCommand(std::string_view line, Words words, std::size_t lineNumber) {
    // The console line's row is the starting choice and is replaced when the first word starts
    // with "sim.". There must be at least one word, which the callers ensure by skipping blank
    // lines.
    const Row* row = &rowFor(Action(std::in_place_type<sim::ConsoleLine>).index());
    // A span of one over the parameter itself, so the console gets the line uncut, with its
    // spacing kept.
    Words arguments(&line, 1);
    // Declared out here because arguments may point at it until parse has run; inside the block
    // below it would be gone by then.
    std::string_view rest;
    if (words[0].starts_with("sim.")) {
        row = rowNamed(words[0]);
        if (row == nullptr) {
            throw ScriptError(lineNumber, "unknown command " + inQuotes(words[0]));
        }
        arguments = words.subspan(1);
        if (row->restOfLine) {
            // Words are views into the line, so the command's name ends where its rest begins.
            rest = line.substr(static_cast<std::size_t>(words[0].data() - line.data()) +
                               words[0].size());
            // Fewer than two characters means no text after the space: "sim.text" and "sim.text "
            // both get the usage message.
            if (rest.size() < 2 || rest.front() != ' ') {
                throw ScriptError(lineNumber, "usage: " + row->usage);
            }
            rest.remove_prefix(1);
            arguments = Words(&rest, 1);
        } else if (arguments.size() < row->minWords || arguments.size() > row->maxWords) {
            throw ScriptError(lineNumber, "usage: " + row->usage);
        }
    }
    // The word types know nothing of lines, so their BadWord is turned into a ScriptError here,
    // where the number is known.
    try {
        return Command{lineNumber, row->parse(arguments)};
    } catch (const BadWord& why) {
        throw ScriptError(lineNumber, why.what());
    }
}

} // namespace

std::optional<Command> parseLine(std::string_view line, std::size_t lineNumber) {
    const std::optional<std::vector<std::string_view>> words = commandWords(line);
    if (!words) {
        return std::nullopt;
    }
    return parseCommand(line, *words, lineNumber);
}

// The first ScriptError leaves through the loop and takes the commands collected so far with it.
// Actions own their strings, so the source may go once this returns.
std::vector<Command> parseScript(std::string_view source) {
    std::vector<Command> commands;
    forEachCommandLine(source,
                       [&commands](std::string_view line, Words words, std::size_t lineNumber) {
                           commands.push_back(parseCommand(line, words, lineNumber));
                       });
    return commands;
}

std::string formatLine(const Action& action) {
    const Row& row = rowFor(action.index());
    const std::string words = row.format(action);
    // The space is added just when words follow: an Unload gives "sim.unload" with nothing after
    // it, and a console line is its own text.
    const std::string line =
        row.name.empty() ? words : std::string(row.name) + (words.empty() ? "" : " ") + words;
    // Tested apart from the reading back, since parseLine takes its text as one line, while in a
    // script the same text would be split in two.
    if (line.find_first_of("\r\n") != std::string::npos) {
        throw std::invalid_argument("a script line cannot hold a line end: " + inQuotes(line));
    }
    std::optional<Command> readBack;
    try {
        // Reading the line back applies the parser's own rules: a Display of width 0 gives
        // "sim.display 0 600", which is refused for its range. The line number 0 does not show, as
        // what() holds the reason alone.
        readBack = parseLine(line, 0);
    } catch (const ScriptError& error) {
        throw std::invalid_argument(inQuotes(line) + " does not read back: " + error.what());
    }
    // Catches text that reads as something else: a console line "sim.load" comes back as a Load,
    // and "# note" as nothing. The argument values are not compared, so each word type's write has
    // to give words that read back to the same value.
    if (!readBack || readBack->action.index() != action.index()) {
        throw std::invalid_argument(inQuotes(line) + " does not read back as the same command");
    }
    return line;
}

// The help and defaults are views into the static table, so the entries stay valid after this
// returns; the usage is a copy.
std::vector<CommandHelp> commandHelp() {
    std::vector<CommandHelp> lines;
    for (const Row& each : table()) {
        if (!each.name.empty()) {
            lines.push_back({each.usage, each.help, each.defaults});
        }
    }
    return lines;
}

// Keeps a reference to ui, which must outlive the returned function. The picture is asked for
// after the frame is drawn, and just for named frames.
FrameDrawer presenterFrames(HostUi& ui) {
    return [&ui](bool named) -> std::optional<Image> {
        ui.frame();
        return named ? std::optional(ui.picture()) : std::nullopt;
    };
}

ScriptRunner::ScriptRunner(PluginHost& pluginHost, HostUi& hostUi, Options runOptions)
    : host(pluginHost), ui(hostUi), options(std::move(runOptions)) {
    // Done here so that sim.frame can call the drawer without a test; calling an empty
    // std::function would throw.
    if (!options.drawFrame) {
        options.drawFrame = presenterFrames(ui);
    }
}

// An exception ends the loop, but what earlier commands did stays done, and the frames they wrote
// remain in frames().
void ScriptRunner::run(const std::vector<Command>& commands) {
    for (const Command& command : commands) {
        runCommand(command);
    }
}

void ScriptRunner::runCommand(const Command& command) {
    Stage stage{host, ui, options, written, command.line};
    try {
        rowFor(command.action.index()).run(stage, command.action);
    } catch (const std::exception& error) {
        // Puts out what the command printed before it failed, ahead of whatever the caller says
        // about the error.
        options.out.flush();
        const bool failure = dynamic_cast<const CommandFailure*>(&error) != nullptr;
        if (command.line == 0 || (options.scriptName.empty() && !failure)) {
            throw;
        }
        const std::string place = options.scriptName.empty()
                                      ? "line " + numberText(command.line)
                                      : options.scriptName + ":" + numberText(command.line);
        throw std::runtime_error(place + ": " + error.what());
    }
    options.out.flush();
}

} // namespace hostsim
