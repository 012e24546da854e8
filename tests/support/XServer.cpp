/*
 * Runs programs as child processes and gives them an Xvfb display of their own. XServer's
 * constructor returns only once Xvfb has written its display number to a pipe, and environment()
 * passes that number on to programs started through Process or runToEnd. A Process is reaped once,
 * either by a wait that sees it end or by its destructor, and exitCode records which of the two is
 * due. The server has to outlive the programs that draw on it.
 */
#include "XServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace previewtest {
namespace {

// Starts from this process's own variables, then applies the changes. Each entry is split at its
// first equals sign, so A=b=c gives the name A and the value b=c; an entry without one is dropped.
std::vector<std::string> mergedEnvironment(const std::map<std::string, std::string>& changes) {
    std::map<std::string, std::string> all;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos) {
            all[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    for (const auto& [name, value] : changes) {
        if (value.empty()) {
            all.erase(name);
        } else {
            all[name] = value;
        }
    }
    std::vector<std::string> merged;
    for (const auto& [name, value] : all) {
        merged.push_back(name + "=" + value);
    }
    return merged;
}

// The result points into texts, so the strings must stay alive and unchanged until exec has used
// them. The closing null is how exec finds the end of the array.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts) {
        result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
}

} // namespace

Process::Process(const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& environment,
                 const std::filesystem::path& stdoutFile, const std::filesystem::path& stderrFile) {
    // Everything that allocates is done before the fork: the child of a process with several
    // threads may find the allocator's lock held by a thread it does not have.
    std::vector<std::string> arguments = argv;
    std::vector<std::string> variables = mergedEnvironment(environment);
    std::vector<char*> argumentPointers = pointers(arguments);
    std::vector<char*> variablePointers = pointers(variables);
    pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    // A failure in the child can't be thrown to the caller, so a file that won't open or a program
    // that won't start shows up as exit code 127 from wait().
    if (pid == 0) {
        const int out = ::open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
            ::_exit(127);
        }
        ::execve(argumentPointers[0], argumentPointers.data(), variablePointers.data());
        ::_exit(127);
    }
}

Process::~Process() {
    // Once an exit code is recorded the child has been reaped and its pid may belong to another
    // process, so it must not be signalled.
    if (!exitCode) {
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
}

std::optional<int> Process::wait(std::chrono::seconds bound) {
    if (exitCode) {
        return exitCode;
    }
    const bool ended = waitFor(
        [this] {
            int status = 0;
            // With WNOHANG the call returns 0 while the program runs, which keeps the polling
            // going.
            if (::waitpid(pid, &status, WNOHANG) != pid) {
                return false;
            }
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return true;
        },
        bound);
    return ended ? exitCode : std::nullopt;
}

bool waitFor(const std::function<bool()>& condition, std::chrono::seconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    // The condition is tested before the clock, so it is tried at least once even with a bound of
    // zero. The bound is looked at only between tries and does not interrupt a condition that
    // blocks.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

XServer::XServer(const std::vector<std::string>& extraArguments) {
    std::vector<std::string> arguments{"Xvfb", "-displayfd", "3", "-nolisten",
                                       "tcp",  "-screen",    "0", "1600x900x24"};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    std::vector<char*> argumentPointers = pointers(arguments);
    int displayPipe[2];
    if (::pipe2(displayPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        // Only the write end survives exec, as descriptor 3.
        if (::dup2(displayPipe[1], 3) < 0) {
            ::_exit(127);
        }
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        ::execvp("Xvfb", argumentPointers.data());
        ::_exit(127);
    }
    ::close(displayPipe[1]);
    // The parent's write end is closed by now, so if Xvfb exits early the read meets the end of
    // the pipe and the loop stops without waiting out the two minutes.
    std::string number;
    pollfd reader{displayPipe[0], POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // The number may arrive in pieces, and only the newline shows that it is complete. Each poll
    // waits at most a second, so the deadline is checked regularly.
    while (number.empty() || number.back() != '\n') {
        if (std::chrono::steady_clock::now() > end || ::poll(&reader, 1, 1000) < 0) {
            break;
        }
        char buffer[16];
        if ((reader.revents & (POLLIN | POLLHUP)) != 0) {
            const ssize_t got = ::read(displayPipe[0], buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            number.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(displayPipe[0]);
    // Reached without a newline after a timeout, an error or an early exit. The child is killed
    // and reaped here because the destructor does not run for an object whose constructor throws.
    if (number.empty() || number.back() != '\n') {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        throw std::runtime_error("Xvfb did not start (is the xvfb package installed?)");
    }
    // Drops the newline: 99 and a newline become the display name :99.
    number.pop_back();
    name = ":" + number;
}

// SIGTERM lets the server shut down in order and remove its lock file and socket, which SIGKILL
// would leave behind.
XServer::~XServer() {
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

std::map<std::string, std::string> XServer::environment() const {
    return {{"DISPLAY", name},
            {"WAYLAND_DISPLAY", ""},
            {"LIBGL_ALWAYS_SOFTWARE", "1"},
            {"SDL_VIDEODRIVER", ""},
            {"ASAN_OPTIONS", "detect_leaks=0"}};
}

int runToEnd(const std::vector<std::string>& argv,
             const std::map<std::string, std::string>& environment,
             const std::filesystem::path& stdoutFile, const std::filesystem::path& stderrFile) {
    Process process(argv, environment, stdoutFile, stderrFile);
    // Gives -2 if the program outlasts wait's default bound, apart from the -1 for a signal and
    // from real exit codes, which are not negative. The Process destructor then kills it.
    return process.wait().value_or(-2);
}

} // namespace previewtest
