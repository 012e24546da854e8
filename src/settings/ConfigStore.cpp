#include "settings/ConfigStore.h"

#include "VarnixPlugin.h"
#include "platform/Files.h"
#include "settings/SettingsTable.h"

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

void ConfigStore::load(const NarrowPathConverter& toNarrow) {
    enabled = true;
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
        enabled = false;
        return;
    case platform::StoredFile::Readable:
        // A process killed before the end of a burst of saves, a drag's, left the latest
        // settings in its temporary file, written after the file.
        platform::recoverLeftover(plugin.cfgPath, holdsAllSettings);
        break;
    }
    // A host that applies lines while it still reads the file would otherwise meet lines that
    // an earlier save has already replaced with current values.
    holding = true;
    const std::optional<std::string> narrow = toNarrow(plugin.cfgPath);
    try {
        try {
            if (narrow) {
                plugin.cvarManagerHandle->loadCfg(*narrow);
            } else {
                runStoredLinesThroughConsole(plugin);
            }
        } catch (...) {
            // A host that fails while it loads the file may have applied none of its lines: the
            // plugin applies them itself.
            if (!narrow) {
                throw;
            }
            runStoredLinesThroughConsole(plugin);
        }
    } catch (...) {
        // The host failed those too: the settings in force are not the stored ones, so the file
        // is kept as it is for the session, and the failure reaches the host.
        holding = false;
        enabled = false;
        throw;
    }
    holding = false;
    drain();
}

void ConfigStore::changed() {
    request(uiCallsRunning > 0);
}

void ConfigStore::uiCallEnds(UiEntry entry) {
    const unsigned now = requests;
    if (lastRequests[static_cast<std::size_t>(entry)].exchange(now) == now && unflushed &&
        enabled) {
        flushWanted = true;
        pending = true;
        drain();
    }
}

void ConfigStore::unload() {
    request(false);
}

void ConfigStore::request(bool mayWaitForBurstEnd) {
    if (!enabled) {
        return;
    }
    ++requests;
    if (!mayWaitForBurstEnd) {
        flushWanted = true;
    }
    pending = true;
    drain();
}

void ConfigStore::drain() {
    // A request that arrives after the writer's last look at pending but before it stops writing
    // finds writing still set; the outer loop looks again.
    while (pending && !holding) {
        if (writing.exchange(true)) {
            return;
        }
        try {
            while (!holding && pending.exchange(false)) {
                const bool flushed = flushWanted.exchange(false);
                // Cleared before the write: a flushed save that fails is not retried each frame.
                unflushed = !flushed;
                write(flushed);
            }
        } catch (...) {
            writing = false;
            throw;
        }
        writing = false;
    }
}

void ConfigStore::write(bool flushed) {
    const std::shared_ptr<CVarManagerWrapper> manager = plugin.cvarManagerHandle;
    if (!manager) {
        return;
    }
    std::string content;
    for (const Setting& setting : settingsTable) {
        CVarWrapper variable = manager->getCvar(std::string(setting.name));
        appendConfigLine(content, setting.name, variable.getStringValue());
    }
    saver.save(plugin.cfgPath, content,
               flushed ? platform::Durability::Flushed : platform::Durability::Deferred);
}

} // namespace Varnix
