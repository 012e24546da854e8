#include "settings/ConfigFile.h"

#include "platform/Files.h"
#include "settings/SettingsTable.h"

#include <fstream>
#include <mutex>
#include <system_error>

namespace Varnix {

void appendConfigLine(std::string& content, std::string_view name, std::string_view valueText) {
    content.append(name);
    content.append(" \"");
    for (const char c : valueText) {
        if (c == '"') {
            content.push_back('\'');
        } else if (c == '\r' || c == '\n') {
            content.push_back(' ');
        } else {
            content.push_back(c);
        }
    }
    content.push_back('"');
    content.append(platform::lineEnd());
}

namespace {

// Writes the whole of bytes and checks every step, the close included.
bool writeWhole(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    out.close();
    return !out.fail();
}

bool canOpenForReading(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        return false;
    }
    return std::ifstream(path).is_open();
}

// Reads back the stored lines that set one of the eleven variables, in the exact form the
// plugin writes, so that nothing else in the file can become a console command.
void runStoredLinesThroughConsole(VarnixPlugin& plugin) {
    std::ifstream in(plugin.cfgPath, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::size_t space = line.find(' ');
        if (space == std::string::npos ||
            findSetting(std::string_view(line).substr(0, space)) == nullptr) {
            continue;
        }
        const std::string_view quoted = std::string_view(line).substr(space + 1);
        if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"' ||
            quoted.substr(1, quoted.size() - 2).find('"') != std::string_view::npos) {
            continue;
        }
        plugin.cvarManagerHandle->executeCommand(line, false);
    }
}

} // namespace

bool writeFileReplacing(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    std::error_code error;
    if (!writeWhole(temporary, bytes)) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    if (platform::replaceFile(temporary, path)) {
        return true;
    }
    std::filesystem::remove(temporary, error);
    // The content could be written in full beside the file, so writing it in place is the
    // last resort for a file that the platform won't let us replace.
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    return writeWhole(path, bytes);
}

void requestSave(VarnixPlugin& plugin) {
    if (plugin.holdingSaves) {
        plugin.saveHeldBack = true;
        // The load may have finished between the two reads; then no one else will save.
        if (plugin.holdingSaves) {
            return;
        }
    }
    plugin.saveConfig();
}

void loadStoredSettings(VarnixPlugin& plugin, const NarrowPathConverter& toNarrow) {
    if (!canOpenForReading(plugin.cfgPath)) {
        return;
    }
    // A host that applies lines while it still reads the file would otherwise meet lines that
    // an earlier save has already replaced with current values.
    struct HoldSaves {
        VarnixPlugin& plugin;
        explicit HoldSaves(VarnixPlugin& held) : plugin(held) {
            plugin.saveHeldBack = false;
            plugin.holdingSaves = true;
        }
        ~HoldSaves() { plugin.holdingSaves = false; }
        HoldSaves(const HoldSaves&) = delete;
        HoldSaves& operator=(const HoldSaves&) = delete;
    };
    {
        const HoldSaves hold(plugin);
        if (const std::optional<std::string> narrow = toNarrow(plugin.cfgPath)) {
            plugin.cvarManagerHandle->loadCfg(*narrow);
        } else {
            runStoredLinesThroughConsole(plugin);
        }
    }
    if (plugin.saveHeldBack.exchange(false)) {
        plugin.saveConfig();
    }
}

void VarnixPlugin::saveConfig() {
    const std::shared_ptr<CVarManagerWrapper> manager = cvarManagerHandle;
    if (!manager || !settingsRegistered) {
        return;
    }
    // Holding the lock while the values are gathered too keeps the last file written
    // equal to the values in force when two changes arrive at once.
    const std::lock_guard lock(saveMutex);
    std::string content;
    for (const Setting& setting : settingsTable) {
        CVarWrapper variable = manager->getCvar(std::string(setting.name));
        appendConfigLine(content, setting.name, variable.getStringValue());
    }
    writeFileReplacing(cfgPath, content);
}

} // namespace Varnix
