// When the configuration file is written. Callers never wait for each other: at most one thread
// writes at a time, and a save asked for while another thread writes makes that writer write once
// more, so the file always ends with the latest values. A host may run change closures on several
// threads while holding locks of its own, so a save must never block on another save.
//
// Flushing a save to the disk costs milliseconds, and a drag saves every UI frame. So a save
// asked for during a UI call may go unflushed; the burst of them ends at the end of a UI call
// that follows a whole UI frame without a save, which then flushes the latest. Any other save is
// flushed at once.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace Varnix {

class SaveSchedule {
public:
    // Saves are asked for only once the settings variables exist.
    void enable() { enabled = true; }
    // For the rest of the session: a stored file that could not be read would be replaced by
    // settings nobody read from it.
    void disable() { enabled = false; }

    // Writes now with write(flushed), or leaves it to the thread that is writing, or to
    // writePending() while saves are held; flushed unless the caller allows the burst's end to
    // flush. If write() throws, the exception reaches this caller and later saves still run.
    template <class Write> void request(Write&& write, bool mayWaitForBurstEnd) {
        if (!enabled) {
            return;
        }
        ++requests;
        if (!mayWaitForBurstEnd) {
            flushWanted = true;
        }
        pending = true;
        drain(write);
    }

    // The host's UI entry points, each of which reports the end of its calls.
    static constexpr std::size_t uiEntries = 2;
    // At the end of a call of UI entry point entry: if no save was asked for since this entry
    // point's previous call ended, a whole UI frame passed without a change, and the burst's
    // unflushed save is flushed now.
    template <class Write> void uiCallEnds(std::size_t entry, Write&& write) {
        const unsigned now = requests;
        if (lastRequests[entry].exchange(now) == now && unflushed && enabled) {
            flushWanted = true;
            pending = true;
            drain(write);
        }
    }

    // While the host loads the stored settings, saves wait; after release(), writePending()
    // writes once if any was asked for meanwhile.
    void hold() { holding = true; }
    void release() { holding = false; }
    template <class Write> void writePending(Write&& write) { drain(write); }

private:
    template <class Write> void drain(Write& write) {
        // A request that arrives after the writer's last look at pending but before it stops
        // writing finds writing still set; the outer loop looks again.
        while (pending && !holding) {
            if (writing.exchange(true)) {
                return;
            }
            const WritingDone done{writing};
            while (!holding && pending.exchange(false)) {
                const bool flushed = flushWanted.exchange(false);
                // Cleared before the write: a flushed save that fails is not retried each frame.
                unflushed = !flushed;
                write(flushed);
            }
        }
    }

    class WritingDone {
    public:
        explicit WritingDone(std::atomic<bool>& flag) : writing(flag) {}
        ~WritingDone() { writing = false; }
        WritingDone(const WritingDone&) = delete;
        WritingDone& operator=(const WritingDone&) = delete;

    private:
        std::atomic<bool>& writing;
    };

    std::atomic<bool> enabled{false};     // the settings variables exist in the host
    std::atomic<bool> pending{false};     // a save was asked for and has not started yet
    std::atomic<bool> writing{false};     // one thread is writing the file
    std::atomic<bool> holding{false};     // the host is loading the stored settings
    std::atomic<bool> flushWanted{false}; // a save asked for must reach the disk at once
    std::atomic<bool> unflushed{false};   // the last save was left for the burst's end to flush
    std::atomic<unsigned> requests{0};    // saves asked for so far, wrapping
    // requests when each UI entry point's last call ended
    std::array<std::atomic<unsigned>, uiEntries> lastRequests{};
};

} // namespace Varnix
