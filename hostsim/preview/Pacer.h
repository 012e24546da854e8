// Keeps frames from coming faster than a rate, sleeping between them instead of spinning.
#pragma once

#include <chrono>

namespace hostsim::preview {

class Pacer {
public:
    // framesPerSecond must be positive.
    explicit Pacer(int framesPerSecond);

    // Sleeps until the next frame is due. A frame that came late moves the schedule on instead of
    // being followed by a burst of catch-up frames.
    void waitForNextFrame();
    // The time from one frame to the next.
    std::chrono::steady_clock::duration framePeriod() const { return period; }

private:
    using Clock = std::chrono::steady_clock;
    Clock::duration period;
    Clock::time_point due;
};

} // namespace hostsim::preview
