// The one owner of the configuration file, whose format is settings/ConfigFormat.h's. The plugin
// writes it and the host loads it with loadCfg;
// the plugin reads it itself only where the host can't: a path with no narrow form, a load the
// host failed, or the temporary file a killed process left.
//
// When it is written: callers never wait for each other. At most one thread writes at a time, and
// a save asked for while another thread writes makes that writer write once more, so the file
// always ends with the latest values. A host may run change closures on several threads while
// holding locks of its own, so a save never blocks on another save.
//
// Flushing a save to the disk costs milliseconds, and a drag saves every UI frame. So a save asked
// for while a UI call runs goes to the saver's temporary file unflushed, where a kill can't lose
// it; the burst of them ends at the end of a UI call that follows a whole UI frame without a save,
// which flushes the latest. Any other save is flushed at once.
#pragma once

#include "platform/FileSave.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Varnix {

class VarnixPlugin;

// The host's UI entry points.
enum class UiEntry { Window, SettingsPanel };

// The host's loadCfg takes a narrow path; null when the path can't be expressed in it.
using NarrowPathConverter = std::function<std::optional<std::string>(const std::filesystem::path&)>;

class ConfigStore {
public:
    // The plugin whose variables it stores, at cfgPath, through cvarManagerHandle.
    explicit ConfigStore(VarnixPlugin& owner) : plugin(owner) {}

    // Start-up, once the variables are registered: hands the stored file to the host, with saves
    // held back while the host applies it, then saves once if anything changed. Only a regular
    // file counts as stored; one that exists but can't be read turns saving off for the session,
    // so it is never overwritten. If the path has no narrow form, or the host's load throws, the
    // file's lines that set one of the eleven variables run through the host's console instead.
    void load(const NarrowPathConverter& toNarrow);

    // A variable changed: the file is rewritten with the values the host holds. A host call that
    // throws in it reaches the caller; later saves still run.
    void changed();

    // Counts one UI call while it runs, made first thing in it; it writes nothing.
    class UiCall {
    public:
        explicit UiCall(ConfigStore& called) : store(called) { ++store.uiCallsRunning; }
        ~UiCall() { --store.uiCallsRunning; }
        UiCall(const UiCall&) = delete;
        UiCall& operator=(const UiCall&) = delete;

    private:
        ConfigStore& store;
    };

    // The last step of a UI call of entry: if no save was asked for since this entry point's
    // previous call ended, a whole UI frame passed without a change, and the burst's save is
    // flushed now.
    void uiCallEnds(UiEntry entry);

    // Shut-down: the last save, on the disk when it returns.
    void unload();

private:
    // Writes now, or leaves it to the thread that is writing, or to the end of the load while
    // saves are held.
    void request(bool mayWaitForBurstEnd);
    void drain();
    // Gathers the values the host holds now and writes them. A writer that starts after a change
    // reads that change's value, so the last write holds the values in force.
    void write(bool flushed);

    static constexpr std::size_t uiEntries = 2;

    VarnixPlugin& plugin;
    platform::FileSaver saver; // used by the one thread that is writing

    std::atomic<bool> enabled{false};     // the settings variables exist in the host
    std::atomic<bool> pending{false};     // a save was asked for and has not started yet
    std::atomic<bool> writing{false};     // one thread is writing the file
    std::atomic<bool> holding{false};     // the host is loading the stored settings
    std::atomic<bool> flushWanted{false}; // a save asked for must reach the disk at once
    std::atomic<bool> unflushed{false};   // the last save was left for the burst's end to flush
    std::atomic<int> uiCallsRunning{0};   // UI calls running now: a save meanwhile is a drag's
    std::atomic<unsigned> requests{0};    // saves asked for so far, wrapping
    // requests when each UI entry point's last call ended
    std::array<std::atomic<unsigned>, uiEntries> lastRequests{};
};

} // namespace Varnix
