// When the configuration file is written. Callers never wait for each other: at most one thread
// writes at a time, and a save asked for while another thread writes makes that writer write once
// more, so the file always ends with the latest values. A host may run change closures on several
// threads while holding locks of its own, so a save must never block on another save.
#pragma once

#include <atomic>

namespace Varnix {

class SaveSchedule {
public:
    // Saves are asked for only once the settings variables exist.
    void enable() { enabled = true; }
    // For the rest of the session: a stored file that could not be read would be replaced by
    // settings nobody read from it.
    void disable() { enabled = false; }

    // Writes now with write(), or leaves it to the thread that is writing, or to writePending()
    // while saves are held. If write() throws, the exception reaches this caller and later saves
    // still run.
    template <class Write> void request(Write&& write) {
        if (!enabled) {
            return;
        }
        pending = true;
        drain(write);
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
                write();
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

    std::atomic<bool> enabled{false}; // the settings variables exist in the host
    std::atomic<bool> pending{false}; // a save was asked for and has not started yet
    std::atomic<bool> writing{false}; // one thread is writing the file
    std::atomic<bool> holding{false}; // the host is loading the stored settings
};

} // namespace Varnix
