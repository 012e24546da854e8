/*
 * Checks the plugin's configuration file from outside, without changing it. settingsNotKept goes
 * from the folder to the file's type and then to its permissions, and returns the first obstacle;
 * requireTextConfiguration reads the content and throws if it is not text.
 */
#include "app/SettingsFile.h"

#include "app/HostNames.h"
#include "sdk/TextLines.h"

#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

namespace hostsim {

namespace {

// Reads errno, so it must follow the failed call before another call can change it.
std::string lastError() {
    return std::generic_category().message(errno);
}

} // namespace

std::optional<std::string> settingsNotKept(const std::filesystem::path& hostFolder) {
    const std::filesystem::path file = pluginConfigFile(hostFolder);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (!std::filesystem::exists(status)) {
        const std::filesystem::path folder = file.parent_path();
        // Creating a file needs both write and search permission on its folder.
        if (::access(folder.c_str(), W_OK | X_OK) != 0) {
            return "cannot write in " + folder.string() + ": " + lastError();
        }
        return std::nullopt;
    }
    if (std::filesystem::is_directory(status)) {
        return file.string() + " is a folder";
    }
    // Ruled out before the file is opened, since opening a FIFO to read would wait for a writer.
    if (!std::filesystem::is_regular_file(status)) {
        return file.string() + " is not a regular file";
    }
    // A stored file that cannot be read is never overwritten, so that nothing in it is lost.
    if (!std::ifstream(file, std::ios::binary).is_open()) {
        return "cannot read " + file.string() + ": " + lastError();
    }
    if (::access(file.c_str(), W_OK) != 0) {
        return "cannot write " + file.string() + ": " + lastError();
    }
    return std::nullopt;
}

void requireTextConfiguration(const std::filesystem::path& hostFolder) {
    const std::filesystem::path file = pluginConfigFile(hostFolder);
    std::error_code error;
    // A missing file, or one whose type can't be found out, passes without a check.
    if (!std::filesystem::is_regular_file(file, error)) {
        return;
    }
    std::ifstream in(file, std::ios::binary);
    requireText(file.string(), std::string(std::istreambuf_iterator<char>(in), {}));
}

} // namespace hostsim
