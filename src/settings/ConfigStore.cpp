#include "settings/ConfigStore.h"

#include "VarnixPlugin.h"
#include "settings/ConfigFormat.h"

#include <fstream>

namespace Varnix {

namespace {

// Eleven whole lines, in the order and the form the plugin writes them.
bool holdsAllSettings(std::string_view content) {
    return readConfig(content).has_value();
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
        if (readConfigLine(line)) {
            plugin.cvarManagerHandle->executeCommand(line, false);
        }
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
    ConfigValues values;
    for (std::size_t row = 0; row < settingsTable.size(); ++row) {
        values[row] = manager->getCvar(std::string(settingsTable[row].name)).getStringValue();
    }
    saver.save(plugin.cfgPath, formatConfig(values),
               flushed ? platform::Durability::Flushed : platform::Durability::Deferred);
}

} // namespace Varnix
