/*
 * Draws the host's own windows over the plugin's (game state, console, help) and turns keys,
 * widgets and typed lines into changes of the simulated world. handleEvent takes the host's keys
 * and notes Enter, draw then builds the windows from the current state, and runAfterFrame carries
 * out the commands queued meanwhile, Load and Unload among them. Console lines and changes of
 * match, car or threshold take effect at once, during drawing. What succeeds is passed to the
 * recorder, if there is one. The console line also keeps the keys typed while it has lost the
 * keyboard, so that they can be given back to it.
 */
#include "preview/HostControls.h"

#include "app/GameRules.h"
#include "app/Script.h"
#include "sdk/ConsoleLine.h"
#include "sdk/VariableText.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <exception>
#include <iostream>
#include <optional>
#include <utility>
#include <variant>

namespace hostsim::preview {
namespace {

// A list of the host's words for a game state, as sim.match and sim.car read them; true, with
// `state` set, in the frame in which another is chosen. The words are literals, so each view's
// characters end in a null.
template <class State, std::size_t count>
bool stateCombo(const char* label, const std::pair<std::string_view, State> (&words)[count],
                const std::array<const char*, count>& shown, State& state) {
    // The combo works with an index, so the state is first looked up among the words. The state
    // must be among them: otherwise the index is count, one past the last entry.
    int chosen =
        static_cast<int>(std::find_if(std::begin(words), std::end(words),
                                      [&state](const auto& word) { return word.second == state; }) -
                         std::begin(words));
    if (!ImGui::Combo(label, &chosen, shown.data(), static_cast<int>(count))) {
        return false;
    }
    state = words[static_cast<std::size_t>(chosen)].second;
    return true;
}

// What the lists show for the host's words, in their order: what a player sees in the game.
constexpr std::array<const char*, std::size(matchNames)> matchShown{
    "no match", "in an offline match", "in an online match", "match ended"};
// Like matchShown, this must follow its names table entry by entry. The size comes from that
// table, so a state added there without a text here would leave a null pointer in the list.
constexpr std::array<const char*, std::size(carNames)> carShown{"no car", "car without controller",
                                                                "car with controller"};

// The overlay's box centre, pixels, and its scale, as the plugin's settings variables hold them.
constexpr const char* overlayXVariable = "varnixWinXPos";
constexpr const char* overlayYVariable = "varnixWinYPos";
constexpr const char* scaleVariable = "varnixScale";

// The Game window's warnings: what the player changes will not last.
const ImVec4 warningColour(1.0F, 0.75F, 0.2F, 1.0F);

const std::string helpText =
    "F1   this help\n"
    "F2   the settings page (the Plugins window)\n"
    "F3   the Game window: hide or show it\n"
    "F6   the console line: host console lines, such as varnixScale 2,\n"
    "     and simulator commands, such as sim.print varnixScale; help\n"
    "     lists them all and the variables\n"
    "Esc  close the console, the help, a popup or the settings page; with\n"
    "     none open, quit: the plugin is unloaded and saves its file\n"
    "Space, .  while a script plays: pause or resume, one frame\n"
    "\n"
    "The stick: the first game controller attached (left stick; the\n"
    "shoulders air roll left and right). Without one: " +
    std::string(moveKeyNames) + ",\n" + foldKeyNames +
    " air roll, or\n"
    "hold the mouse on the stick pad in the Game window.";

// What the console's help says of its own commands, before the simulator's.
constexpr std::array<std::pair<const char*, const char*>, 5> consoleCommands{{
    {"NAME VALUE", "sets a variable, such as varnixScale 2"},
    {"NAME", "prints a variable's value"},
    {"openmenu NAME", "opens a plugin window; closemenu and togglemenu close and toggle it"},
    {"A; B", "runs commands one after another"},
    {"help, ?", "this list"},
}};

// A console word that may be a variable's name: one word, as names have no spaces.
bool mayNameVariable(std::string_view word) {
    return !word.empty() && word.find_first_of(" \t") == std::string_view::npos;
}

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    // The character goes through unsigned char because tolower is undefined for negative values,
    // which plain char can hold for non-ASCII bytes.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Letters added, dropped, changed, or two neighbours swapped, to make one text the other.
std::size_t editDistance(std::string_view a, std::string_view b) {
    // Three rows of the table: two rows up, one row up and this one.
    std::vector<std::size_t> twoUp(b.size() + 1);
    std::vector<std::size_t> up(b.size() + 1);
    std::vector<std::size_t> row(b.size() + 1);
    // The row for an empty first text: reaching j letters of b takes j additions.
    for (std::size_t j = 0; j <= b.size(); ++j) {
        up[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t changed = up[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            row[j] = std::min({up[j] + 1, row[j - 1] + 1, changed});
            // Two neighbours swapped count as one step from the row two up. For "ab" and "ba" the
            // other ways give 2 in the last cell, while twoUp[0] + 1 gives 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                row[j] = std::min(row[j], twoUp[j - 2] + 1);
            }
        }
        // Moves the rows up by one without copying. What ends up in row is the oldest one, and the
        // next pass overwrites it from index 0.
        std::swap(twoUp, up);
        std::swap(up, row);
    }
    // After the swaps the row finished last is up. With an empty a the loop doesn't run, and this
    // is the length of b.
    return up[b.size()];
}

} // namespace

// A box that touches the edge still counts as inside: with a half size of 50, a centre at 50
// passes and one at 49 does not. fabs makes a negative size count by its magnitude, without which
// the comparisons would pass too easily.
bool stickBoxInside(float centreX, float centreY, float scale, float width, float height) {
    const float half = std::fabs(overlayBoxHalfSize(scale, height));
    return centreX - half >= 0 && centreX + half <= width && centreY - half >= 0 &&
           centreY + half <= height;
}

// Finds the known name closest to a mistyped word. A word that is exactly a name gets no
// suggestion, but one that differs just in letter case does, at distance 0, since the comparison
// ignores case.
std::optional<std::string> suggestedVariable(std::string_view word,
                                             const std::vector<std::string>& names) {
    if (!mayNameVariable(word) || std::find(names.begin(), names.end(), word) != names.end()) {
        return std::nullopt;
    }
    constexpr std::size_t farthest = 2;
    const std::string lowerWord = lowerCase(word);
    std::optional<std::string> nearest;
    // Starting one past the limit lets the strict comparison below accept distances 0 to 2. On a
    // tie the earlier name stays.
    std::size_t nearestDistance = farthest + 1;
    for (const std::string& name : names) {
        const std::size_t distance = editDistance(lowerWord, lowerCase(name));
        if (distance < nearestDistance) {
            nearest = name;
            nearestDistance = distance;
        }
    }
    return nearest;
}

// Builds the text alone and prints nothing; showHelp sends the lines to the console and to the
// output stream.
std::vector<std::string>
consoleHelp(const std::vector<std::pair<std::string, std::string>>& variables) {
    std::vector<std::string> lines{"Console lines, Up and Down for earlier ones:"};
    const auto listed = [&lines](std::string_view usage, std::string_view help) {
        std::string line = "  " + std::string(usage);
        // Pads the usage so that the help texts line up at column 34. A usage that is too long
        // still gets two spaces: 40 characters with the indent become 42.
        line.resize(std::max(line.size() + 2, std::size_t{34}), ' ');
        lines.push_back(line + std::string(help));
    };
    for (const auto& [usage, help] : consoleCommands) {
        listed(usage, help);
    }
    lines.emplace_back("Simulator commands, as in a varnix-sim script:");
    for (const CommandHelp& command : commandHelp()) {
        listed(command.usage, command.help);
    }
    if (variables.empty()) {
        lines.emplace_back("No variables: the plugin has not been loaded.");
    } else {
        lines.emplace_back("Variables:");
        for (const auto& [name, text] : variables) {
            // Variables are shown through configLine, the indent aside.
            lines.push_back("  " + configLine(name, text));
        }
    }
    return lines;
}

// Cuts from the middle, so that the start of the path and its last folder stay readable as long as
// possible.
std::string shortenedPath(const std::string& path, float width) {
    if (ImGui::CalcTextSize(path.c_str()).x <= width) {
        return path;
    }
    std::size_t kept = path.size();
    std::string shown;
    do {
        --kept;
        // The end gets the odd character: with 7 kept, 3 come from the front and 4 from the back.
        // One character fewer is tried until the text fits, and at 0 the bare dots are returned
        // even if they are too wide.
        shown = path.substr(0, kept / 2) + "..." + path.substr(path.size() - (kept - kept / 2));
    } while (kept > 0 && ImGui::CalcTextSize(shown.c_str()).x > width);
    return shown;
}

StickReadout stickReadout(const ControllerInput& input, float dodgeThreshold) {
    const FoldedStick folded =
        gameFold(input.horizontal, input.vertical, input.fold, dodgeThreshold);
    const float edge = dodgeThreshold - folded.deadzoneShrink;
    return {folded.x, folded.y, edge, std::fabs(folded.x) + std::fabs(folded.y) - edge};
}

// Both variables are set by one line, so one recorded action holds the whole move. For 1280 by 720
// it is "varnixWinXPos 640; varnixWinYPos 360"; an odd size is rounded down.
sim::ConsoleLine centringLine(int width, int height) {
    return {std::string(overlayXVariable) + " " + std::to_string(width / 2) + "; " +
            overlayYVariable + " " + std::to_string(height / 2)};
}

HostControls::HostControls(PluginHost& pluginHost, HostUi& hostUi, InputSource& inputSource,
                           Recorder* sessionRecorder, const std::filesystem::path& plugin,
                           const std::filesystem::path& outDir, std::ostream& output)
    : host(pluginHost), ui(hostUi), input(inputSource), recorder(sessionRecorder), out(output),
      runner(pluginHost, hostUi, {plugin, outDir, commandOutput, {}}) {
    // Both sinks hold this object's address, which is why the destructor takes them out again. The
    // runner prints into commandOutput rather than out, so that runAfterFrame can show the text in
    // the console as well.
    host.world().setErrorSink([this](std::string_view message) { showLine(std::string(message)); });
    host.world().setOutputSink([this](std::string_view line) {
        showLine(std::string(line));
        out << line << '\n' << std::flush;
    });
}

void HostControls::showLine(std::string line) {
    consoleOutput.push_back(std::move(line));
    // Keeps the console's memory bounded. The lines dropped are counted so that drawConsole can
    // move a scrolled-back view by the same amount.
    while (consoleOutput.size() > consoleLinesKept) {
        consoleOutput.pop_front();
        ++linesDroppedSinceDrawn;
    }
}

HostControls::~HostControls() {
    // The sinks would otherwise call into a destroyed object if the world outlives this one.
    host.world().setErrorSink(nullptr);
    host.world().setOutputSink(nullptr);
}

namespace {

// Keys and text that the console line types with: every key but the host's own.
bool typesIntoLine(const SDL_Event& event) {
    if (event.type == SDL_TEXTINPUT) {
        return true;
    }
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) {
        return false;
    }
    // Releases are judged like presses, so a key held back for the line keeps both its halves. The
    // keys listed here are the ones handleEvent acts on itself, and they must work while the line
    // waits.
    const SDL_Keycode key = event.key.keysym.sym;
    return key != SDLK_F1 && key != SDLK_F2 && key != SDLK_F3 && key != SDLK_F6 &&
           key != SDLK_ESCAPE;
}

} // namespace

// Returns true when the event is dealt with here, and false when it is left for others, Dear ImGui
// among them. Typing for the console is sorted out first, then Enter, then the host's own keys.
bool HostControls::handleEvent(const SDL_Event& event) {
    if (consoleShown && typesIntoLine(event)) {
        // While the line is being given the keyboard back, what is typed waits for it.
        if (refocusFrames > 0) {
            heldForLine.push_back(event);
            return true;
        }
        if (consoleLineActive) {
            // The event still goes on to Dear ImGui; this copy is for noteLineFocus, in case the
            // line turns out to have lost the keyboard in this frame.
            typedThisFrame.push_back(event);
        }
    }
    if (event.type != SDL_KEYDOWN) {
        return false;
    }
    const SDL_Keycode key = event.key.keysym.sym;
    if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && consoleShown && consoleLineActive) {
        // The line's text belongs to Dear ImGui while it is being edited, so Enter is merely noted
        // here and drawConsoleLine takes the text. This stands before the test for repeats, so a
        // held Enter is kept from Dear ImGui too.
        lineEntered = true;
        return true;
    }
    // Holding a function key down would otherwise flip its window with each repeat.
    if (event.key.repeat != 0) {
        return false;
    }
    switch (key) {
    case SDLK_F1:
        helpShown = !helpShown;
        return true;
    case SDLK_F2:
        showSettingsPage(!ui.settingsPageShown());
        return true;
    case SDLK_F3:
        gameWindowShown = !gameWindowShown;
        return true;
    case SDLK_F6:
        showConsole(!consoleShown);
        return true;
    case SDLK_ESCAPE:
        return escape();
    default:
        return false;
    }
}

void HostControls::showConsole(bool shown) {
    consoleShown = shown;
    consoleNeedsFocus = shown;
    // An opened line has the keyboard only after it is drawn. The count makes handleEvent hold the
    // keys typed until then, rather than let them go elsewhere.
    refocusFrames = shown ? framesToRefocus : 0;
    typedThisFrame.clear();
    // Typed into a line that is gone.
    if (!shown) {
        heldForLine.clear();
    }
}

// Used by F2 and by Esc alike, so that both ways of switching the page are recorded.
void HostControls::showSettingsPage(bool shown) {
    ui.showSettings(shown);
    if (recorder != nullptr) {
        recorder->record(sim::Settings{shown});
    }
}

// The innermost thing open goes first: the console, the help, a popup, a value being typed, the
// settings page; with none of them open, Esc quits.
bool HostControls::escape() {
    if (consoleShown) {
        showConsole(false);
    } else if (helpShown) {
        helpShown = false;
    } else if (ui.popupOpen()) {
        // The host's rule for the key, which a replay's host takes the same way.
        ui.setKey(Key::Escape, true);
        if (recorder != nullptr) {
            recorder->key(Key::Escape, true, true, true);
        }
    } else if (ImGui::GetIO().WantTextInput) {
        // Dear ImGui's own: the field drops what was typed.
        return false;
    } else if (ui.settingsPageShown()) {
        showSettingsPage(false);
    } else {
        quit = true;
    }
    return true;
}

// Hands out the held events once the line has the keyboard or the attempt was given up; the swap
// leaves the store empty, so none comes twice. While the wait lasts the result is empty.
std::vector<SDL_Event> HostControls::takeEventsForLine() {
    std::vector<SDL_Event> events;
    if (refocusFrames == 0) {
        std::swap(events, heldForLine);
    }
    return events;
}

// For changes made by the windows while a frame is drawn: they are handed to the recorder as
// coming after that frame. The action is moved from.
void HostControls::control(Action action) {
    if (recorder != nullptr) {
        recorder->afterFrame(std::move(action));
    }
}

// The settings are stored before the event is delivered, so that a handler reads the new
// threshold. Fields other than the threshold take their defaults.
void HostControls::setThreshold(float value) {
    threshold = value;
    GamepadSettings settings;
    settings.dodgeInputThreshold = threshold;
    host.world().setGamepadSettings(settings);
    host.deliverEvent(dodgeThresholdEvent);
}

void HostControls::draw() {
    if (ui.settingsPageShown() && !host.isLoaded()) {
        drawNoSettingsPage();
    }
    if (gameWindowShown) {
        drawGameWindow();
    }
    if (consoleShown) {
        drawConsole();
    }
    if (helpShown) {
        drawHelp();
    }
    // The pointer is recorded whichever windows are shown, from the same Dear ImGui state that
    // they were drawn with.
    if (recorder != nullptr) {
        const ImGuiIO& io = ImGui::GetIO();
        recorder->mouse(io.MousePos.x, io.MousePos.y, io.MouseDown[0]);
    }
}

int HostControls::windowFlags() const {
    // A played script's pointer passes through the host's windows, as varnix-sim has none: its
    // presses of Load or Unload are its sim.load and sim.unload lines, which must not happen
    // twice.
    const bool scriptPointer = script != nullptr && script->playing();
    return ImGuiWindowFlags_NoCollapse | (scriptPointer ? ImGuiWindowFlags_NoMouseInputs : 0);
}

void HostControls::drawGameWindow() {
    const ImGuiIO& io = ImGui::GetIO();
    // The pivot (1, 0) makes this the place of the window's top right corner, so it stays at the
    // right edge when the display is resized.
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x - gameWindowMargin, gameWindowMargin),
                            ImGuiCond_Always, ImVec2(1, 0));
    // Within the display, however small: what does not fit scrolls.
    const ImVec2 room(std::max(io.DisplaySize.x - 2 * gameWindowMargin, 1.0F),
                      std::max(io.DisplaySize.y - 2 * gameWindowMargin, 1.0F));
    const float width = std::min(gameWindowWidth, room.x);
    // Equal limits fix the width, while the height may grow up to the room there is. The height of
    // 0 in the next call asks Dear ImGui to fit the content.
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(width, room.y));
    ImGui::SetNextWindowSize(ImVec2(width, 0), ImGuiCond_Always);
    if (ImGui::Begin(gameWindowTitle, nullptr, windowFlags())) {
        // The lists and the slider leave room for the longest label beside them.
        ImGui::PushItemWidth(-ImGui::CalcTextSize("Dodge threshold").x -
                             ImGui::GetStyle().ItemInnerSpacing.x);
        // Drawn first because it refreshes threshold from the world, which drawStickValues uses
        // further down for the deadzone.
        drawGameState();
        ImGui::Separator();
        drawPluginLine();
        drawOverlayPlace();
        ImGui::Separator();
        ImGui::TextWrapped("Input: %s", script != nullptr && script->playing()
                                            ? "the script"
                                            : input.description().c_str());
        drawControllers();
        drawStickValues(host.world().input());
        drawStickPad();
        ImGui::Separator();
        drawHostFolder();
        if (script != nullptr) {
            ImGui::TextWrapped("Script: %s", script->status().c_str());
        }
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        ImGui::TextWrapped("F1 help  F2 settings  F3 this window  F6 console  Esc quit");
        ImGui::PopStyleColor();
        ImGui::PopItemWidth();
    }
    // Dear ImGui wants End for each Begin, even when Begin returned false, so it stands outside
    // the condition.
    ImGui::End();
}

void HostControls::drawGameState() {
    // The game as it is now: a script played live changes it too.
    World& world = host.world();
    threshold = world.gamepadSettings().dodgeInputThreshold;
    // match is a copy that stateCombo changes when another entry is chosen; the world is set, and
    // the action recorded, in that frame alone.
    if (MatchState match = world.match(); stateCombo("Match", matchNames, matchShown, match)) {
        world.setMatch(match);
        control(sim::Match{match});
    }
    if (CarState car = world.car(); stateCombo("Car", carNames, carShown, car)) {
        world.setCar(car);
        control(sim::Car{car});
    }
    // The slider works on a copy, so that the member changes through setThreshold, together with
    // the world and the event.
    float edited = threshold;
    if (ImGui::SliderFloat("Dodge threshold", &edited, 0, 1, "%.2f")) {
        setThreshold(edited);
        control(sim::Threshold{threshold});
    }
}

void HostControls::drawPluginLine() {
    // The button first, so that it stays in its place when the text changes.
    if (const BakkesMod::Plugin::PluginInfo* plugin = host.pluginInfo()) {
        if (ImGui::Button("Unload")) {
            afterFrame.push_back({0, sim::Unload{}});
        }
        ImGui::SameLine();
        ImGui::Text("Plugin: %s %s", plugin->pluginName, plugin->pluginVersion);
    } else {
        if (ImGui::Button("Load")) {
            afterFrame.push_back({0, sim::Load{}});
        }
        ImGui::SameLine();
        ImGui::TextUnformatted("Plugin: not loaded");
    }
}

void HostControls::drawHostFolder() {
    // The path gets the width that its label leaves over in the window.
    const std::string folder =
        shortenedPath(host.world().hostFolder().string(),
                      ImGui::GetContentRegionAvail().x - ImGui::CalcTextSize("Host folder: ").x);
    ImGui::Text("Host folder: %s", folder.c_str());
    if (settingsNotKept) {
        ImGui::PushStyleColor(ImGuiCol_Text, warningColour);
        ImGui::TextWrapped("Settings are not kept: %s", settingsNotKept->c_str());
        ImGui::PopStyleColor();
    }
}

// What the plugin samples: the live input, or the script's while it plays; then what its overlay
// shows of it.
void HostControls::drawStickValues(const ControllerInput& current) {
    // The fold is the game's air roll: a shoulder or Q and E, which the plugin folds into the
    // stick's sideways value.
    const char* roll = current.fold < 0 ? "left" : current.fold > 0 ? "right" : "none";
    ImGui::Text("Stick: right %.3f  up %.3f  air roll %s", static_cast<double>(current.horizontal),
                static_cast<double>(current.vertical), roll);
    // Tells the player that the values above come from the last sample and no longer from a live
    // controller.
    if (input.lastSampleKept()) {
        ImGui::TextUnformatted("detached: last sample kept");
    }
    if (host.isLoaded()) {
        // Uses the same input and threshold the world holds, so the figures follow a played script
        // too.
        const StickReadout shown = stickReadout(current, threshold);
        ImGui::Text("Overlay shows X %.2f  Y %.2f", static_cast<double>(shown.x),
                    static_cast<double>(shown.y));
        ImGui::TextWrapped("Dodge deadzone edge %.2f: the stick is %.2f %s",
                           static_cast<double>(shown.edge),
                           static_cast<double>(std::fabs(shown.beyondEdge)),
                           shown.beyondEdge < 0 ? "inside it" : "past it");
    } else {
        ImGui::TextUnformatted("Overlay: none, as no plugin is loaded");
    }
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::TextWrapped("Fold: the air roll is added to the stick's sideways value, as the game "
                       "does it, clamped to -1..1: a left roll moves the dot left whichever way "
                       "the stick leans.");
    ImGui::PopStyleColor();
}

void HostControls::drawControllers() {
    // A copy of the list is kept for the whole method, because shown points into one of its names.
    const std::vector<AttachedController> controllers = input.attached();
    if (controllers.empty()) {
        return;
    }
    const auto inUse =
        std::find_if(controllers.begin(), controllers.end(),
                     [this](const AttachedController& each) { return each.id == input.chosen(); });
    // Nothing in the list may be in use, and the combo then says so while still offering the
    // controllers.
    const char* shown = inUse != controllers.end() ? inUse->name.c_str() : "none";
    if (ImGui::BeginCombo("Controller", shown)) {
        for (const AttachedController& each : controllers) {
            // Two controllers of the same model can share a name; the id keeps their entries apart
            // for Dear ImGui, which tells widgets by their labels.
            ImGui::PushID(static_cast<int>(each.id));
            if (ImGui::Selectable(each.name.c_str(), each.id == input.chosen())) {
                const std::string message = input.choose(each.id);
                // An empty message means there is nothing to tell the player.
                if (!message.empty()) {
                    out << message << '\n' << std::flush;
                }
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
}

// Offers help when the overlay's box lies partly or wholly outside the display, and draws nothing
// otherwise. The variables must exist as well as the plugin, since they hold the box's place and
// scale.
void HostControls::drawOverlayPlace() {
    const std::optional<std::string> x = host.world().variableText(overlayXVariable);
    const std::optional<std::string> y = host.world().variableText(overlayYVariable);
    const std::optional<std::string> scale = host.world().variableText(scaleVariable);
    if (!host.isLoaded() || !x || !y || !scale) {
        return;
    }
    const DisplaySize display = ui.pluginDisplay();
    const float centreX = readFloat(*x);
    const float centreY = readFloat(*y);
    if (stickBoxInside(centreX, centreY, readFloat(*scale), display.width, display.height)) {
        return;
    }
    if (ImGui::Button("Centre the overlay")) {
        const sim::ConsoleLine line =
            centringLine(static_cast<int>(display.width), static_cast<int>(display.height));
        // Run as a console line, the same one that is then recorded, so a replay moves the overlay
        // by the same path.
        host.runConsoleLine(line.text);
        control(line);
    }
    ImGui::SameLine();
    ImGui::TextWrapped("The overlay's box is not wholly in the window: its centre is at "
                       "(%.0f, %.0f).",
                       static_cast<double>(centreX), static_cast<double>(centreY));
}

// Stands in for the settings page while no plugin is loaded, with the page's own title, place and
// width, so F2 always brings something up.
void HostControls::drawNoSettingsPage() {
    ImGui::SetNextWindowPos(ImVec2(HostUi::settingsWindowX, HostUi::settingsWindowY),
                            ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(HostUi::settingsWindowWidth, 0), ImGuiCond_Always);
    if (ImGui::Begin(HostUi::settingsWindowTitle, nullptr, windowFlags())) {
        ImGui::TextWrapped("No plugin is loaded, so it has no settings page to show: Load it in "
                           "the Game window, or enter sim.load in the console (F6).");
    }
    ImGui::End();
}

void HostControls::drawStickPad() {
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    // An invisible button claims the mouse, so dragging on the pad doesn't move the window. It
    // also stays active while the button is held, even when the pointer leaves the square.
    ImGui::InvisibleButton("stick pad", ImVec2(stickPadSide, stickPadSide));
    if (ImGui::IsItemActive()) {
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        // The pointer is given relative to the pad's corner, so padInput needs to know nothing of
        // where the window is.
        input.padHeld(padInput(mouse.x - corner.x, mouse.y - corner.y, stickPadSide));
    } else if (ImGui::IsItemDeactivated()) {
        input.padReleased();
    }
    ImDrawList* const drawList = ImGui::GetWindowDrawList();
    const float half = stickPadSide / 2;
    const ImVec2 centre(corner.x + half, corner.y + half);
    const ImU32 line = ImGui::GetColorU32(ImGuiCol_Border);
    drawList->AddRect(corner, ImVec2(corner.x + stickPadSide, corner.y + stickPadSide), line);
    drawList->AddLine(ImVec2(centre.x, corner.y), ImVec2(centre.x, corner.y + stickPadSide), line);
    drawList->AddLine(ImVec2(corner.x, centre.y), ImVec2(corner.x + stickPadSide, centre.y), line);
    // Read back from the world rather than from the mouse, so the dot also follows a controller,
    // the keys or a script.
    const ControllerInput current = host.world().input();
    // Screen y grows downwards, so the vertical value is subtracted: 1 puts the dot on the top
    // edge, 0 in the middle and -1 at the bottom.
    drawList->AddCircleFilled(
        ImVec2(centre.x + current.horizontal * half, centre.y - current.vertical * half), 4,
        ImGui::GetColorU32(ImGuiCol_PlotLinesHovered));
}

// The line must hold something other than blanks, since substr would throw for a start of npos;
// drawConsoleLine drops blank lines before calling.
void HostControls::runConsoleLine(const std::string& line) {
    showLine("> " + line);
    const std::size_t first = line.find_first_not_of(" \t");
    // Trims blanks on both sides for the comparison with the help words: in "  help " the first
    // letter is at 2 and the last at 5, so 5 + 1 - 2 = 4 characters are taken.
    const std::string_view word =
        std::string_view(line).substr(first, line.find_last_not_of(" \t") + 1 - first);
    if (word == "help" || word == "?") {
        showHelp();
        return;
    }
    std::optional<Command> command;
    try {
        command = parseLine(line, 0);
    } catch (const ScriptError& error) {
        showLine(error.what());
        std::cerr << "varnix-preview: " << error.what() << '\n';
        return;
    }
    if (!command) {
        return;
    }
    // Lines for the host run at once, and what they report appears right under the line. Simulator
    // commands can load or unload the plugin or draw a frame, so they wait for runAfterFrame.
    if (std::holds_alternative<sim::ConsoleLine>(command->action)) {
        suggestVariables(line);
        control(std::move(command->action));
    } else {
        afterFrame.push_back(std::move(*command));
    }
}

void HostControls::showHelp() {
    std::vector<std::pair<std::string, std::string>> variables;
    for (std::string& name : host.world().variableNames()) {
        // The text is looked up before the name is moved into the list. A variable that has no
        // text is shown as empty.
        std::string text = host.world().variableText(name).value_or("");
        variables.emplace_back(std::move(name), std::move(text));
    }
    for (std::string& line : consoleHelp(variables)) {
        // Written out first, because showLine takes the string over.
        out << line << '\n';
        showLine(std::move(line));
    }
    out << std::flush;
}

// Command by command, as the host runs a line, so that each suggestion follows its command's
// error.
void HostControls::suggestVariables(const std::string& line) {
    for (const ConsoleCommand& command : splitConsoleLine(line)) {
        // This is where a typed host line is actually run. The names are asked for afterwards, so
        // variables that the command itself created count as known.
        host.runConsoleLine(command.text);
        if (const std::optional<std::string> name =
                suggestedVariable(command.words.front(), host.world().variableNames())) {
            showLine("did you mean " + *name + "?");
        }
    }
}

void HostControls::runAfterFrame() {
    std::vector<Command> commands;
    // The queue is emptied before the first command runs, so anything queued meanwhile waits for
    // the next call and can't disturb this loop.
    std::swap(commands, afterFrame);
    for (const Command& command : commands) {
        std::optional<std::string> failure;
        // A failing command is reported and the ones after it still run, unlike in
        // ScriptRunner::run over a script.
        try {
            runner.runCommand(command);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        // Taken even after a failure, so what the command printed before it failed is shown ahead
        // of the error. Emptying the stream keeps this text out of the next command's output.
        const std::string printed = commandOutput.str();
        commandOutput.str({});
        out << printed << std::flush;
        // Splits the output into console lines. For "a\nb\n", of size 4, start goes 0, 2 and 4, so
        // the last newline adds no empty line.
        for (std::size_t start = 0; start < printed.size();) {
            const std::size_t end = std::min(printed.find('\n', start), printed.size());
            showLine(printed.substr(start, end - start));
            start = end + 1;
        }
        if (failure) {
            showLine(*failure);
            std::cerr << "varnix-preview: " << *failure << '\n';
        } else if (recorder != nullptr) {
            // Failed commands are left out, so that a recording holds what really happened.
            recorder->record(command.action);
        }
    }
}

void HostControls::drawConsole() {
    const ImGuiIO& io = ImGui::GetIO();
    // The pivot (0, 1) places the bottom left corner, so the console sits at the foot of the
    // display.
    ImGui::SetNextWindowPos(ImVec2(gameWindowMargin, io.DisplaySize.y - gameWindowMargin),
                            ImGuiCond_Always, ImVec2(0, 1));
    ImGui::SetNextWindowSize(ImVec2(io.DisplaySize.x * 0.6F, 200), ImGuiCond_Always);
    if (ImGui::Begin(consoleWindowTitle, &consoleShown, windowFlags())) {
        // The height of the input line, taken off the output's child window below so that the line
        // always has its place under it.
        const float footer = ImGui::GetFrameHeightWithSpacing();
        if (!outputAtBottom && linesDroppedSinceDrawn > 0) {
            // Scrolled back, the lines in view stay in view as the oldest go.
            const float dropped =
                static_cast<float>(linesDroppedSinceDrawn) * ImGui::GetTextLineHeightWithSpacing();
            // The -1 leaves the sideways scroll alone. With 3 lines dropped at 17 pixels each, a
            // scroll of 200 becomes 149; it stops at 0 once the lines in view are themselves gone.
            ImGui::SetNextWindowScroll(ImVec2(-1, std::max(outputScrollY - dropped, 0.0F)));
        }
        // Reset even when the view follows the bottom, or the lines dropped then would shift it
        // later, after the player scrolls back.
        linesDroppedSinceDrawn = 0;
        // The help's longer lines scroll sideways.
        if (ImGui::BeginChild("output", ImVec2(0, -footer), false,
                              ImGuiWindowFlags_HorizontalScrollbar)) {
            for (const std::string& text : consoleOutput) {
                ImGui::TextUnformatted(text.c_str());
            }
            // Follows the lines that arrive only while the player is at the bottom, so that the
            // output can be scrolled back.
            outputScrollY = ImGui::GetScrollY();
            outputAtBottom = outputScrollY >= ImGui::GetScrollMaxY();
            if (outputAtBottom) {
                ImGui::SetScrollHereY(1);
            }
        }
        ImGui::EndChild();
        if (consoleNeedsFocus) {
            // Gives the keyboard to the next widget drawn, so nothing may come between this and
            // drawConsoleLine.
            ImGui::SetKeyboardFocusHere();
            consoleNeedsFocus = false;
        }
        drawConsoleLine();
    }
    ImGui::End();
    if (!consoleShown) {
        // Closed by its own button.
        showConsole(false);
    }
}

void HostControls::drawConsoleLine() {
    ImGui::SetNextItemWidth(-1);
    // Enter never reaches the line (see handleEvent): the line is taken and emptied while it
    // stays active, since an item Dear ImGui deactivates is focused again only a frame later
    // and drops the keys typed in between. Up and Down bring back the lines entered before.
    struct Edit {
        // Carries what the callback needs through Dear ImGui's untyped user pointer. It lives on
        // the stack, which is enough because InputText calls back before it returns.
        HostControls& controls;
        std::optional<std::string> entered;
    } edit{*this, std::nullopt};
    // It captures nothing, as Dear ImGui takes a plain function pointer.
    const auto editLine = [](ImGuiInputTextCallbackData* data) {
        Edit& line = *static_cast<Edit*>(data->UserData);
        if (data->EventFlag == ImGuiInputTextFlags_CallbackHistory) {
            const std::optional<std::string> recalled =
                line.controls.recall(data->EventKey == ImGuiKey_UpArrow);
            // No value leaves the text being typed as it is; an empty string clears it.
            if (recalled) {
                data->DeleteChars(0, data->BufTextLen);
                data->InsertChars(0, recalled->c_str());
            }
        } else if (line.controls.lineEntered) {
            // The text is copied before it is deleted from the buffer that it is read from.
            line.entered.emplace(data->Buf, static_cast<std::size_t>(data->BufTextLen));
            data->DeleteChars(0, data->BufTextLen);
        }
        return 0;
    };
    // Noted before InputText runs, so that noteLineFocus can tell a line that has just lost the
    // keyboard from one that had not got it.
    const bool wasActive = consoleLineActive;
    ImGui::InputText(
        "##line", &consoleInput,
        ImGuiInputTextFlags_CallbackHistory |
            (lineEntered ? ImGuiInputTextFlags_CallbackAlways : ImGuiInputTextFlags_None),
        editLine, &edit);
    consoleLineActive = ImGui::IsItemActive();
    noteLineFocus(wasActive);
    // The callback runs while the line is active. If it lost the keyboard in the very frame of the
    // Enter, the text is taken from the string instead, so the line is not lost.
    if (lineEntered && !edit.entered) {
        edit.entered = std::exchange(consoleInput, {});
    }
    lineEntered = false;
    // Blank lines are neither run nor remembered, which runConsoleLine depends on.
    if (edit.entered && edit.entered->find_first_not_of(" \t") != std::string::npos) {
        // A line entered twice running is remembered once, so Up doesn't have to step over copies.
        if (history.empty() || history.back() != *edit.entered) {
            history.push_back(*edit.entered);
        }
        // One past the newest line: the next Up brings back the line just entered.
        historyAt = history.size();
        runConsoleLine(*edit.entered);
    }
}

// A window that appears (the settings page, the plugin's own, the help) takes the keyboard from
// the line; the line takes it back, with what was typed in the meantime, unless the player
// clicked elsewhere.
void HostControls::noteLineFocus(bool wasActive) {
    const bool clicked =
        ImGui::IsMouseClicked(0) || ImGui::IsMouseClicked(1) || ImGui::IsMouseClicked(2);
    if (consoleLineActive) {
        refocusFrames = 0;
    } else if (wasActive && !clicked) {
        // Put in front of events already held, as they were typed earlier. They were sent to Dear
        // ImGui too, but the line was no longer there to take them.
        heldForLine.insert(heldForLine.begin(), typedThisFrame.begin(), typedThisFrame.end());
        consoleNeedsFocus = true;
        refocusFrames = framesToRefocus;
    } else if (refocusFrames > 0) {
        // Asked again while another window appearing takes the keyboard, given up after a few
        // frames: the keys then go where Dear ImGui sends them.
        --refocusFrames;
        // At 0 the request for the keyboard is dropped, and takeEventsForLine lets go of the held
        // keys.
        consoleNeedsFocus = refocusFrames > 0;
    }
    typedThisFrame.clear();
}

// Moves through the lines entered before, where the position one past the newest stands for an
// empty line. With lines a and b, Up gives b, a and then a again; Down from there gives b and then
// the empty line.
std::optional<std::string> HostControls::recall(bool earlier) {
    if (history.empty()) {
        return std::nullopt;
    }
    if (earlier) {
        historyAt = historyAt == 0 ? 0 : historyAt - 1;
    } else if (historyAt < history.size()) {
        ++historyAt;
    }
    // Returning an empty string rather than nothing makes the callback clear the line below the
    // newest entry.
    return historyAt < history.size() ? history[historyAt] : std::string();
}

void HostControls::drawHelp() {
    // Placed when it appears and not in each frame, so the player can move it; the pivot centres
    // it sideways.
    ImGui::SetNextWindowPos(ImVec2(ImGui::GetIO().DisplaySize.x / 2, 60), ImGuiCond_Appearing,
                            ImVec2(0.5F, 0));
    if (ImGui::Begin(helpWindowTitle, &helpShown,
                     ImGuiWindowFlags_AlwaysAutoResize | windowFlags())) {
        ImGui::TextUnformatted(helpText.c_str());
    }
    ImGui::End();
}

} // namespace hostsim::preview
