#include "settings/ConfigFile.h"

#include "platform/FileSave.h"
#include "platform/Files.h"
#include "settings/Settings.h"
#include "settings/SettingsTable.h"

#include <exception>
#include <fstream>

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

// Gathers the values the host holds now and writes them. A writer that starts after a change
// reads that change's value, so the last write holds the values in force.
void writeConfigFile(VarnixPlugin& plugin, bool flushed) {
    const std::shared_ptr<CVarManagerWrapper> manager = plugin.cvarManagerHandle;
    if (!manager) {
        return;
    }
    std::string content;
    for (const Setting& setting : settingsTable) {
        CVarWrapper variable = manager->getCvar(std::string(setting.name));
        appendConfigLine(content, setting.name, variable.getStringValue());
    }
    platform::saveFile(plugin.cfgPath, content,
                       flushed ? platform::Durability::Flushed : platform::Durability::Deferred);
}

// Eleven whole lines, each one of the variables' in the order and the form the plugin writes.
bool holdsAllSettings(std::string_view content) {
    const std::string_view lineEnd = platform::lineEnd();
    for (const Setting& setting : settingsTable) {
        const std::size_t end = content.find(lineEnd);
        if (end == std::string_view::npos) {
            return false;
        }
        std::string_view line = content.substr(0, end);
        content.remove_prefix(end + lineEnd.size());
        if (!line.starts_with(setting.name)) {
            return false;
        }
        line.remove_prefix(std::string_view(setting.name).size());
        if (line.size() < 3 || !line.starts_with(" \"") || !line.ends_with('"') ||
            line.substr(2, line.size() - 3).find_first_of("\"\r\n") != std::string_view::npos) {
            return false;
        }
    }
    return content.empty();
}

// UI calls running on this thread: a save asked for during one is part of a drag.
thread_local int uiCallsRunning = 0;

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

void loadStoredSettings(VarnixPlugin& plugin, const NarrowPathConverter& toNarrow) {
    // A FIFO or device in the file's place would block the game's start-up.
    switch (platform::inspectStoredFile(plugin.cfgPath)) {
    case platform::StoredFile::None:
        // A process killed while the system's replace had moved the file aside left the
        // settings in its temporary file only.
        if (!platform::recoverLeftover(plugin.cfgPath, holdsAllSettings)) {
            return;
        }
        break;
    case platform::StoredFile::Unreadable:
        // Held by another program or not readable: its settings are not lost for this session's.
        plugin.saves.disable();
        return;
    case platform::StoredFile::Readable:
        // A process killed before the end of a burst of saves, a drag's, left the latest
        // settings in its temporary file, written after the file.
        platform::recoverLeftover(plugin.cfgPath, holdsAllSettings);
        break;
    }
    // A host that applies lines while it still reads the file would otherwise meet lines that
    // an earlier save has already replaced with current values.
    class HeldSaves {
    public:
        explicit HeldSaves(SaveSchedule& held) : saves(held) { saves.hold(); }
        ~HeldSaves() { saves.release(); }
        HeldSaves(const HeldSaves&) = delete;
        HeldSaves& operator=(const HeldSaves&) = delete;

    private:
        SaveSchedule& saves;
    };
    {
        const HeldSaves held(plugin.saves);
        const std::optional<std::string> narrow = toNarrow(plugin.cfgPath);
        try {
            if (narrow) {
                plugin.cvarManagerHandle->loadCfg(*narrow);
            } else {
                runStoredLinesThroughConsole(plugin);
            }
        } catch (...) {
            // A host that fails while it loads the file may have applied none of its lines: the
            // plugin applies them itself, and if the host fails those too, the file is kept as
            // it is for the session, as the settings in force are not the stored ones, and the
            // failure reaches the host.
            try {
                if (!narrow) {
                    throw;
                }
                runStoredLinesThroughConsole(plugin);
            } catch (...) {
                plugin.saves.disable();
                throw;
            }
        }
    }
    plugin.saves.writePending([&plugin](bool flushed) { writeConfigFile(plugin, flushed); });
}

void VarnixPlugin::saveConfig() {
    saves.request([this](bool flushed) { writeConfigFile(*this, flushed); }, uiCallsRunning > 0);
}

UiCall::UiCall(VarnixPlugin& caller, UiEntry called)
    : plugin(caller), entry(called), throwsInFlight(std::uncaught_exceptions()) {
    ++uiCallsRunning;
}

UiCall::~UiCall() noexcept(false) {
    --uiCallsRunning;
    if (std::uncaught_exceptions() == throwsInFlight) {
        plugin.saves.uiCallEnds(static_cast<std::size_t>(entry),
                                [this](bool flushed) { writeConfigFile(plugin, flushed); });
    }
}

} // namespace Varnix
