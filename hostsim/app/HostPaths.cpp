/*
 * Prepares the host folder, finds the plugin module relative to the running program and reads
 * whole input files. The module lookup starts from the program's own folder, which falls back to
 * "." when the system gives no answer. Failures to make a folder or open a file become exceptions
 * that carry the path and the reason.
 */
#include "app/HostPaths.h"

#include "app/HostNames.h"
#include "sdk/TextLines.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace hostsim {

void makeHostFolder(const std::filesystem::path& hostFolder) {
    std::error_code error;
    // Asking for the configuration file's parent makes the host folder and cfg in one call;
    // folders already there are no error.
    std::filesystem::create_directories(pluginConfigFile(hostFolder).parent_path(), error);
    if (error) {
        throw std::runtime_error("cannot make the host folder " +
                                 pluginConfigFile(hostFolder).parent_path().string() + ": " +
                                 error.message());
    }
}

std::filesystem::path runningProgramFolder() {
#ifdef _WIN32
    std::wstring program(32768, L'\0');
    // The call returns the length it wrote, so this cuts the buffer to the path; a failure returns
    // 0 and leaves it empty.
    program.resize(
        ::GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size())));
    return program.empty() ? std::filesystem::path(".")
                           : std::filesystem::path(program).parent_path();
#else
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path(".") : self.parent_path();
#endif
}

std::filesystem::path moduleBesideProgram(const std::filesystem::path& fileName) {
    std::error_code error;
    const std::filesystem::path programFolder = runningProgramFolder();
    const std::filesystem::path beside = programFolder / fileName;
    const std::filesystem::path installed =
        programFolder.parent_path() / VARNIX_INSTALL_MODULE_DIR / fileName;
    // The installed copy is taken only when it exists and none lies beside the program; with
    // neither, the path beside is returned.
    if (!std::filesystem::exists(beside, error) && std::filesystem::exists(installed, error)) {
        return installed;
    }
    return beside;
}

std::string readInputFile(const std::filesystem::path& path, const char* what) {
    const std::string failure = std::string("cannot read the ") + what + " " + path.string();
    std::error_code ignored;
    // A folder opens, then fails to read.
    if (std::filesystem::is_directory(path, ignored)) {
        throw InputFileError(failure + ": it is a folder");
    }
    // Binary mode keeps the file's line endings as they are.
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        throw InputFileError(failure + ": " + std::generic_category().message(errno));
    }
    std::string content(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) {
        throw InputFileError(failure + ": " + std::generic_category().message(errno));
    }
    requireText(path.string(), content);
    return content;
}

} // namespace hostsim
