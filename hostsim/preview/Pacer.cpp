/*
 * Paces a loop by a deadline that moves one period per call, so time spent on a frame shortens the
 * sleep instead of adding to it.
 */
#include "preview/Pacer.h"

#include <stdexcept>
#include <thread>

namespace hostsim::preview {

Pacer::Pacer(int framesPerSecond)
    : period(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
          1.0 / (framesPerSecond > 0 ? framesPerSecond
                                     : throw std::invalid_argument("the frame rate must be "
                                                                   "positive"))))),
      due(Clock::now()) {}

void Pacer::waitForNextFrame() {
    due += period;
    const Clock::time_point now = Clock::now();
    if (due < now) {
        // At 50 frames a second, a call 30 ms after the last deadline makes now the deadline, and
        // the next falls 20 ms on.
        due = now;
        return;
    }
    std::this_thread::sleep_until(due);
}

} // namespace hostsim::preview
