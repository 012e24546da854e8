// The one owner of the configuration file, written in settings/ConfigFormat.h's format. The plugin
// writes it and the host loads it with loadCfg.
//
// Callers never wait for each other: a host may run change closures on several threads while it
// holds locks of its own. At most one thread writes at a time, and a save asked for meanwhile
// makes that writer write once more, so the file always ends with the latest values.
//
// Flushing costs milliseconds and a drag saves every UI frame, so a save asked for while a UI call
// runs goes unflushed to the saver's temporary file, where a kill can't lose it. The burst ends at
// the end of a UI call that follows a whole UI frame without a save, which flushes the latest. Any
// other save is flushed at once.
#pragma once

#include "platform/FileSave.h"

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace Varnix {

class VarnixPlugin;

// The host's UI entry points.
enum class UiEntry { Window, SettingsPanel };

// The host's loadCfg takes a narrow path; null when the path can't be expressed in it.
using NarrowPathConverter = std::function<std::optional<std::string>(const std::filesystem::path&)>;

class ConfigStore {
public:
    // Stores the variables of owner, at its cfgPath, through its cvarManagerHandle.
    explicit ConfigStore(VarnixPlugin& owner) : plugin(owner) {}

    // Start-up, once the variables are registered: a temporary file a killed process left takes
    // the file's place and the host applies the stored file, while saves asked for on any thread
    // wait; then one save runs if anything changed. A file that exists but can't be read turns
    // saving off for the session, so it is never overwritten. Where the path has no narrow form or
    // the host's load throws, the stored lines that set one of the variables run through the
    // host's console instead; if that fails too, saving is off for the session.
    void load(const NarrowPathConverter& toNarrow);

    // A variable changed: the file is rewritten with the values the host holds. A host call that
    // throws in it reaches the caller; later saves still run.
    void changed();

    // Counts a UI call while it runs, made first thing in it; it writes nothing.
    class UiCall {
    public:
        explicit UiCall(ConfigStore& called) : store(called) { ++store.uiCallsRunning; }
        ~UiCall() { --store.uiCallsRunning; }
        UiCall(const UiCall&) = delete;
        UiCall& operator=(const UiCall&) = delete;

    private:
        ConfigStore& store;
    };

    // The last step of a UI call of entry: if no save was asked for since the entry point's
    // previous call ended, a whole UI frame passed without a change, and the burst is flushed.
    void uiCallEnds(UiEntry entry);

    // Shut-down: the last save, on the disk when it returns.
    void unload();

private:
    // Writes now, or leaves it to the thread that is writing or to the end of the load.
    void request(bool flush);
    void drain();
    // Writes the values the host holds now. A writer that starts after a change reads that
    // change's value, so the last write holds the values in force.
    void write(bool flushed);

    VarnixPlugin& plugin;
    platform::FileSaver saver; // used by the one thread that is writing

    std::atomic<bool> enabled{false};     // the settings variables exist in the host
    std::atomic<bool> pending{false};     // a save was asked for and has not started yet
    std::atomic<bool> writing{false};     // one thread is writing the file
    std::atomic<bool> holding{false};     // saves wait: the load runs, or it failed
    std::atomic<bool> flushWanted{false}; // a save asked for must reach the disk at once
    std::atomic<bool> unflushed{false};   // the last save was left for the burst's end to flush
    std::atomic<int> uiCallsRunning{0};   // UI calls running now: a save meanwhile is a drag's
    std::atomic<unsigned> requests{0};    // saves asked for so far, wrapping
    std::array<std::atomic<unsigned>, 2> lastRequests{}; // requests when each entry's call ended
};

} // namespace Varnix
