#include "app/HostPaths.h"

#include "app/HostNames.h"

#include <stdexcept>
#include <string>
#include <system_error>

namespace hostsim {

void makeHostFolder(const std::filesystem::path& hostFolder) {
    std::error_code error;
    std::filesystem::create_directories(pluginConfigFile(hostFolder).parent_path(), error);
    if (error) {
        throw std::runtime_error("cannot make the host folder " +
                                 pluginConfigFile(hostFolder).parent_path().string() + ": " +
                                 error.message());
    }
}

std::filesystem::path moduleBesideProgram(const std::filesystem::path& fileName) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path programFolder =
        error ? std::filesystem::path(".") : self.parent_path();
    const std::filesystem::path beside = programFolder / fileName;
    const std::filesystem::path installed =
        programFolder.parent_path() / VARNIX_INSTALL_MODULE_DIR / fileName;
    if (!std::filesystem::exists(beside, error) && std::filesystem::exists(installed, error)) {
        return installed;
    }
    return beside;
}

} // namespace hostsim
