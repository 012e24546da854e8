#include "settings/ConfigStore.h"

#include "VarnixPlugin.h"
#include "settings/ConfigFormat.h"

#include <fstream>

namespace Varnix {

namespace {

// Runs the stored lines that set one of the eleven variables, in the exact form the plugin
// writes, so that nothing else in the file can become a console command.
void runStoredLinesThroughConsole(VarnixPlugin& plugin) {
    std::ifstream in(plugin.cfgPath, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (line.ends_with('\r')) {
            line.pop_back();
        }
        if (readConfigLine(line)) {
            plugin.cvarManagerHandle->executeCommand(line, false);
        }
    }
}

} // namespace

void ConfigStore::load(const NarrowPathConverter& toNarrow) {
    // Nothing but a regular file is opened, as a FIFO would block the game's start-up. One held by
    // another program or not readable keeps its settings: saving stays off for the session.
    const platform::StoredFile stored = platform::inspectStoredFile(plugin.cfgPath);
    if (stored == platform::StoredFile::Unreadable) {
        return;
    }
    // Saves wait from the first moment one can be asked for until the stored settings are in
    // force. A change closure on another thread would otherwise write the variables' defaults in
    // the stored file's place, and use the saver while the take-over below does; a host that
    // applies lines while it still reads the file would meet lines that a save has replaced.
    holding = true;
    enabled = true;
    // A process killed in a burst of saves, or while the system's replace had moved the file
    // aside, left the latest settings in its temporary file.
    const bool recovered = saver.recover(
        plugin.cfgPath, [](std::string_view content) { return readConfig(content).has_value(); });
    if (!recovered && stored != platform::StoredFile::Readable) {
        holding = false;
        drain();
        return;
    }
    const std::optional<std::string> narrow = toNarrow(plugin.cfgPath);
    try {
        try {
            if (!narrow) {
                runStoredLinesThroughConsole(plugin);
            } else {
                plugin.cvarManagerHandle->loadCfg(*narrow);
            }
        } catch (...) {
            // A host that fails while it loads the file may have applied none of its lines.
            if (!narrow) {
                throw;
            }
            runStoredLinesThroughConsole(plugin);
        }
    } catch (...) {
        // The settings in force are not the stored ones, so the file stays as it is: saves stay
        // off, and none asked for meanwhile runs.
        enabled = false;
        throw;
    }
    holding = false;
    drain();
}

void ConfigStore::changed() {
    request(uiCallsRunning == 0);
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
    request(true);
}

void ConfigStore::request(bool flush) {
    if (!enabled) {
        return;
    }
    ++requests;
    if (flush) {
        flushWanted = true;
    }
    pending = true;
    drain();
}

void ConfigStore::drain() {
    // A request that arrives after the writer's last look at pending but before it stops writing
    // finds writing still set; the outer loop looks again.
    while (pending && !holding && !writing.exchange(true)) {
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
