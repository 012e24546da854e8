/*
 * Gets the whole text of a script, from standard input for the name "-" and through readInputFile
 * for others. Standard input is collected in blocks and checked as text once complete.
 */
#include "app/ScriptInput.h"

#include "app/HostPaths.h"
#include "sdk/TextLines.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace hostsim {

namespace {

// Read as the system reads it, so that a failure says the system's reason.
std::string readStandardInput() {
    const std::string failure = "cannot read the script from standard input";
    struct stat status {};
    // A folder gets its own message here; if fstat itself fails, the read below reports the
    // reason.
    if (::fstat(STDIN_FILENO, &status) == 0 && S_ISDIR(status.st_mode)) {
        throw InputFileError(failure + ": it is a folder");
    }
    std::string script;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count == 0) {
            break;
        }
        if (count < 0) {
            // A signal interrupted the read before it delivered data, so it is tried again.
            if (errno == EINTR) {
                continue;
            }
            throw InputFileError(failure + ": " + std::generic_category().message(errno));
        }
        script.append(buffer, static_cast<std::size_t>(count));
    }
    // Checked after the loop, so text split across two blocks is judged whole.
    requireText("standard input", script);
    return script;
}

} // namespace

std::string readScript(const std::filesystem::path& name) {
    return name == "-" ? readStandardInput() : readInputFile(name, "script");
}

} // namespace hostsim
