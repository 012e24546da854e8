// The host's names and paths, which both host programs and their tests share: the events the
// simulator delivers, the words for the game's states, where the plugin's configuration file and
// module are found, and how the lines of the host programs' own files read.
#pragma once

#include "sdk/TextLines.h"
#include "sdk/World.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hostsim {

// The game functions whose events the simulator delivers, under the plugin's names for them. The
// plugin module keeps its own copy, as it would against the real game; a test proves they agree.
inline constexpr const char* playerInputEvent = "Function TAGame.PlayerInput_TA.PlayerInput";
inline constexpr const char* dodgeThresholdEvent =
    "Function TAGame.GFxData_Settings_TA.SetDodgeInputThreshold";

// The largest side of a display, pixels: of sim.display and of varnix-preview's window.
inline constexpr int largestDisplaySide = 8192;

// The words that name the game's states, as sim.match and sim.car read them.
inline constexpr std::pair<std::string_view, MatchState> matchNames[] = {
    {"none", MatchState::None},
    {"offline", MatchState::Offline},
    {"online", MatchState::Online},
    {"ended", MatchState::Ended}};
inline constexpr std::pair<std::string_view, CarState> carNames[] = {
    {"none", CarState::None},
    {"nocontroller", CarState::NoController},
    {"present", CarState::Present}};

// The configuration file of the plugin under the host folder.
std::filesystem::path pluginConfigFile(const std::filesystem::path& hostFolder);

// Makes the host folder and its cfg folder where they are missing, as the host's own folder always
// has them. Throws std::runtime_error naming the folder it could not make.
void makeHostFolder(const std::filesystem::path& hostFolder);

// The module the host programs load when none is named: fileName beside the running program, as
// built, or else in the module folder beside its bin/ folder, as installed.
std::filesystem::path moduleBesideProgram(const std::filesystem::path& fileName);

// Why `content` is no text, as "a control byte 0x00 on line 3"; nothing when it is one: no
// control bytes but tabs and line ends.
std::optional<std::string> whyNotText(std::string_view content);
// Throws std::runtime_error "NAME is not a text file: WHY" when `content` is no text.
void requireText(const std::string& name, std::string_view content);

// The words of a script line, or of any line of the host programs' own files: runs of characters
// other than spaces and tabs.
std::vector<std::string_view> lineWords(std::string_view line);

// The words of a line that holds a command: nothing for a blank line or a comment, whose first
// word starts with '#'.
std::optional<std::vector<std::string_view>> commandWords(std::string_view line);

// Calls each(line, words, lineNumber) for every line of `text` that holds a command, in order,
// with the line as forEachLine gives it and its commandWords.
template <class Each> void forEachCommandLine(std::string_view text, Each&& each) {
    forEachLine(text, [&each](std::string_view line, std::size_t lineNumber) {
        if (const std::optional<std::vector<std::string_view>> words = commandWords(line)) {
            each(line, *words, lineNumber);
        }
    });
}

} // namespace hostsim
