#include "preview/Options.h"

#include "app/Script.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace hostsim::preview {
namespace {

long wholeNumber(std::string_view option, std::string_view text, long low, long high) {
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low ||
        value > high) {
        throw UsageError(std::string(option) + " needs a whole number from " + std::to_string(low) +
                         " to " + std::to_string(high) + ", not '" + std::string(text) + "'");
    }
    return value;
}

} // namespace

Options parseOptions(const std::vector<std::string_view>& arguments) {
    Options options;
    if (arguments.size() == 1 && arguments[0] == "--help") {
        options.action = Options::Action::Help;
        return options;
    }
    if (arguments.size() == 1 && arguments[0] == "--version") {
        options.action = Options::Action::Version;
        return options;
    }
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        const auto value = [&]() -> std::string_view {
            if (i + 1 >= arguments.size()) {
                throw UsageError(std::string(argument) + " needs a value");
            }
            return arguments[++i];
        };
        if (argument == "--plugin") {
            options.plugin = value();
        } else if (argument == "--host-dir") {
            options.hostDir = value();
        } else if (argument == "--size") {
            const std::string_view size = value();
            const std::size_t cross = size.find('x');
            if (cross == std::string_view::npos) {
                throw UsageError("--size needs WIDTHxHEIGHT, such as 1280x720, not '" +
                                 std::string(size) + "'");
            }
            // As sim.display takes them, so that a recorded session reads back.
            options.size =
                WindowSize{static_cast<int>(wholeNumber("--size's width", size.substr(0, cross), 1,
                                                        largestDisplaySide)),
                           static_cast<int>(wholeNumber("--size's height", size.substr(cross + 1),
                                                        1, largestDisplaySide))};
        } else if (argument == "--fps") {
            options.fps = static_cast<int>(wholeNumber(argument, value(), 1, 1000));
        } else if (argument == "--record") {
            options.record = value();
        } else if (argument == "--virtual-pad") {
            options.virtualPad = value();
        } else if (argument == "--screenshot") {
            const std::string_view shot = value();
            const std::size_t colon = shot.find(':');
            if (colon == std::string_view::npos || colon + 1 == shot.size()) {
                throw UsageError("--screenshot needs FRAME:PATH, not '" + std::string(shot) + "'");
            }
            options.screenshots.push_back(
                {wholeNumber("--screenshot's frame", shot.substr(0, colon), 1,
                             std::numeric_limits<long>::max()),
                 std::filesystem::path(shot.substr(colon + 1))});
        } else if (argument == "--frames") {
            options.frames = wholeNumber(argument, value(), 1, std::numeric_limits<long>::max());
        } else if (argument.starts_with("-")) {
            throw UsageError("unknown option " + std::string(argument));
        } else if (options.script) {
            throw UsageError("only one script may be given");
        } else {
            options.script = argument;
        }
    }
    for (const Screenshot& shot : options.screenshots) {
        if (options.frames && shot.frame > *options.frames) {
            throw UsageError("--screenshot of frame " + std::to_string(shot.frame) +
                             " would never be taken: --frames quits after frame " +
                             std::to_string(*options.frames));
        }
    }
    return options;
}

WindowSize defaultWindowSize(int usableWidth, int usableHeight) {
    const int width = std::min({1920, usableWidth, usableHeight * 16 / 9});
    if (width < 16) {
        return {std::max(usableWidth, 1), std::max(usableHeight, 1)};
    }
    // A width that a whole number of 16:9 steps makes, so that the height is exact.
    const int steps = width / 16;
    return {steps * 16, steps * 9};
}

std::filesystem::path defaultHostFolder(const char* xdgDataHome, const char* home) {
    // An empty or relative XDG_DATA_HOME is to be ignored, as the base directory rules say.
    if (xdgDataHome != nullptr && std::filesystem::path(xdgDataHome).is_absolute()) {
        return std::filesystem::path(xdgDataHome) / "varnix" / "host";
    }
    if (home == nullptr || *home == '\0') {
        throw std::runtime_error("neither XDG_DATA_HOME nor HOME is set; give --host-dir");
    }
    return std::filesystem::path(home) / ".local" / "share" / "varnix" / "host";
}

} // namespace hostsim::preview
