#include "preview/FrameSchedule.h"

#include <stdexcept>

namespace hostsim::preview {

FrameSchedule::FrameSchedule(int framesPerSecond)
    : pacer(framesPerSecond), wakeEvent(SDL_RegisterEvents(1)) {
    if (wakeEvent == static_cast<Uint32>(-1)) {
        throw std::runtime_error("SDL has no user event left to wake the window with");
    }
}

void FrameSchedule::changed() const {
    SDL_Event event{};
    event.type = wakeEvent;
    SDL_PushEvent(&event);
}

void FrameSchedule::waitForNextFrame() {
    while (!waitForNextFrame(std::chrono::hours(1))) {
    }
}

bool FrameSchedule::waitForNextFrame(std::chrono::milliseconds longest) {
    if (continuous || owed > 0) {
        pacer.waitForNextFrame();
        return true;
    }
    // SDL's wait returns when an event is queued, leaving it there for the frame to take.
    return SDL_WaitEventTimeout(nullptr, static_cast<int>(longest.count())) == 1;
}

void FrameSchedule::frameDrawn() {
    if (owed > 0) {
        --owed;
    }
}

} // namespace hostsim::preview
