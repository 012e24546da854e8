#include "app/HostNames.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

namespace hostsim {

std::filesystem::path pluginConfigFile(const std::filesystem::path& hostFolder) {
    return hostFolder / "cfg" / "varnix.cfg";
}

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

std::vector<std::string_view> lineWords(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    while (start < line.size()) {
        const std::size_t begin = line.find_first_not_of(" \t", start);
        if (begin == std::string_view::npos) {
            break;
        }
        const std::size_t end = std::min(line.find_first_of(" \t", begin), line.size());
        words.push_back(line.substr(begin, end - begin));
        start = end;
    }
    return words;
}

std::optional<std::vector<std::string_view>> commandWords(std::string_view line) {
    std::vector<std::string_view> words = lineWords(line);
    if (words.empty() || words[0].front() == '#') {
        return std::nullopt;
    }
    return words;
}

} // namespace hostsim
