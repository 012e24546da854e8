// When varnix-preview draws its next frame. While frames are counted (--frames, --screenshot,
// --virtual-pad) or a script plays, every frame at the pace. Otherwise only when something can
// change what a frame shows: an SDL event (input, the window, a controller), a change the world
// reports (a settings variable set, a closure queued), and a few frames after each for Dear
// ImGui's own hover and focus changes. Between frames the program sleeps in SDL's wait for events,
// or, with a controller attached, looks for them once a frame.
#pragma once

#include "preview/Pacer.h"

#include <SDL.h>

#include <chrono>

namespace hostsim::preview {

class FrameSchedule {
public:
    // Frames drawn after each change, the one that shows it included.
    static constexpr int framesAfterAChange = 3;

    // framesPerSecond: the pace, positive. SDL's events must be initialised. The first
    // framesAfterAChange frames are due at once, as after a change.
    explicit FrameSchedule(int framesPerSecond);

    // Every frame at the pace while on [off].
    void drawEveryFrame(bool on) { continuous = on; }
    // A change no SDL event tells of; any thread may call it. Wakes a wait.
    void changed() const;

    // Returns once the next frame is due: at the pace while frames are owed, else as soon as an
    // event is queued.
    void waitForNextFrame();
    // The same, but false once `longest` has passed without an event while no frame is owed.
    bool waitForNextFrame(std::chrono::milliseconds longest);

    // Whether an event changes nothing a frame shows, and so owes no frame: a held key's repeat,
    // or text, while no text field has the keyboard.
    static bool changesNothing(const SDL_Event& event, bool keyboardTaken);
    // An event was taken from SDL's queue: it may have changed what the next frames show.
    void eventTaken() { owed = framesAfterAChange; }
    // Whether a frame is to be drawn now that the events are taken.
    bool frameDue() const { return continuous || owed > 0; }
    void frameDrawn();

private:
    Pacer pacer;
    Uint32 wakeEvent;
    bool continuous = false;
    int owed = framesAfterAChange;
};

} // namespace hostsim::preview
