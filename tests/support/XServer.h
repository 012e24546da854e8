// The preview tests' own X server: Xvfb on a display number it picks itself (-displayfd), with no
// TCP listener, stopped when the object goes. Programs are run in it with Mesa's OpenGL, and waited
// for with generous bounds, since the machine may be loaded.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace previewtest {

// A program started in the background; killed and reaped if still running when the object goes.
class Process {
public:
    // argv[0] is the program's path. `environment` adds to or replaces variables of this
    // process's; an empty value removes the variable. Output goes to the two files.
    Process(const std::vector<std::string>& argv,
            const std::map<std::string, std::string>& environment,
            const std::filesystem::path& stdoutFile, const std::filesystem::path& stderrFile);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // The exit code once the program has ended, -1 for a signal; nullopt while it runs on past
    // the bound.
    std::optional<int> wait(std::chrono::seconds bound = std::chrono::seconds(180));

private:
    pid_t pid = -1;
    std::optional<int> exitCode;
};

// Polls `condition` until it holds, or the bound passes; returns whether it held.
bool waitFor(const std::function<bool()>& condition,
             std::chrono::seconds bound = std::chrono::seconds(120));

class XServer {
public:
    // Throws std::runtime_error when Xvfb does not start. `extraArguments` go to Xvfb, such as
    // "-extension GLX" for a server without OpenGL.
    explicit XServer(const std::vector<std::string>& extraArguments = {});
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N"
    const std::string& display() const { return name; }
    // DISPLAY and Mesa's software rasteriser, for programs run in this server. Under
    // AddressSanitizer the address and undefined-behaviour checks stay on but leaks are not
    // reported: libdbus (through SDL) and Mesa's driver, unloaded before the report, keep memory
    // until the process ends that LeakSanitizer cannot tell from a leak of ours.
    std::map<std::string, std::string> environment() const;

private:
    pid_t pid = -1;
    std::string name;
};

// Runs a program to its end (bounded) and gives its exit code; output into the two files.
int runToEnd(const std::vector<std::string>& argv,
             const std::map<std::string, std::string>& environment,
             const std::filesystem::path& stdoutFile, const std::filesystem::path& stderrFile);

} // namespace previewtest
