// varnix-preview's command line.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hostsim::preview {

// A command line that cannot be run; varnix-preview exits with 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A picture of one displayed frame, counted from 1.
struct Screenshot {
    long frame = 0;
    std::filesystem::path path;
    friend bool operator==(const Screenshot&, const Screenshot&) = default;
};

// A window's size, pixels.
struct WindowSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

struct Options {
    enum class Action { Run, Help, Version };
    Action action = Action::Run;
    std::optional<std::filesystem::path> plugin;
    std::optional<std::filesystem::path> hostDir;
    std::optional<WindowSize> size; // the window's first size; none: defaultWindowSize
    int fps = 60;                   // frames a second where vsync is not available
    std::optional<std::filesystem::path> record;
    bool force = false; // --record may replace a FILE that exists
    std::optional<std::filesystem::path> virtualPad;
    std::vector<Screenshot> screenshots;
    std::optional<long> frames;                  // quit after this many frames
    std::filesystem::path outDir = "varnix-out"; // where sim.frame NAME writes NAME.png
    std::optional<std::filesystem::path> script; // "-": standard input
};

// Throws UsageError naming the argument at fault.
Options parseOptions(const std::vector<std::string_view>& arguments);

// "usage: varnix-preview [--plugin FILE] ...", the lines a usage error ends with.
std::string usage();
// The usage, then every option with what it does and its default, and the keys.
std::string help();

// The largest 16:9 size within the desktop's usable area, at most 1920 x 1080, so that the
// overlay's read-outs are legible; the whole area when it is smaller than 16 x 9.
WindowSize defaultWindowSize(int usableWidth, int usableHeight);

// The per-user host folder: $XDG_DATA_HOME/varnix/host, or ~/.local/share/varnix/host.
// Throws std::runtime_error when neither variable is set.
std::filesystem::path defaultHostFolder(const char* xdgDataHome, const char* home);

} // namespace hostsim::preview
