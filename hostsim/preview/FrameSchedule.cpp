#include "preview/FrameSchedule.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace hostsim::preview {

FrameSchedule::FrameSchedule(int framesPerSecond)
    : pacer(framesPerSecond), wakeEvent(SDL_RegisterEvents(1)) {
    if (wakeEvent == static_cast<Uint32>(-1)) {
        throw std::runtime_error("SDL has no user event left to wake the window with");
    }
}

bool FrameSchedule::changesNothing(const SDL_Event& event, bool keyboardTaken) {
    if (keyboardTaken) {
        return false;
    }
    return event.type == SDL_TEXTINPUT || (event.type == SDL_KEYDOWN && event.key.repeat != 0);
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
    if (SDL_NumJoysticks() == 0) {
        // SDL's wait returns when an event is queued, leaving it there for the frame to take.
        return SDL_WaitEventTimeout(nullptr, static_cast<int>(longest.count())) == 1;
    }
    // With a controller attached SDL's wait reads it every millisecond; once a frame is enough
    // for its change to show on the next frame, at a fraction of the cost.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + longest;
    for (;;) {
        SDL_PumpEvents();
        if (SDL_PeepEvents(nullptr, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
            return true;
        }
        const Clock::time_point now = Clock::now();
        if (now >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(pacer.framePeriod(), end - now));
    }
}

void FrameSchedule::frameDrawn() {
    if (owed > 0) {
        --owed;
    }
}

} // namespace hostsim::preview
