// The host's names, which both host programs and their tests share: the events the simulator
// delivers, the words for the game's states and where the plugin's configuration file lies.
#pragma once

#include "sdk/World.h"

#include <filesystem>
#include <string_view>
#include <utility>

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

} // namespace hostsim
