#include "app/HostNames.h"

#include <algorithm>
#include <stdexcept>
#include <string>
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

std::optional<std::string> whyNotText(std::string_view content) {
    std::size_t line = 1;
    for (const char c : content) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n') {
            ++line;
        } else if ((byte < 0x20 && byte != '\t' && byte != '\r') || byte == 0x7f) {
            constexpr const char* digits = "0123456789abcdef";
            return std::string("a control byte 0x") + digits[byte >> 4] + digits[byte & 15] +
                   " on line " + std::to_string(line);
        }
    }
    return std::nullopt;
}

void requireText(const std::string& name, std::string_view content) {
    if (const std::optional<std::string> why = whyNotText(content)) {
        throw std::runtime_error(name + " is not a text file: " + *why);
    }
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
