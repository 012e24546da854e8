// varnix-preview's frames in a real window, each against its floor. They need an X display: the
// one in DISPLAY, else an Xvfb of the program's own, started at the first preview benchmark and
// stopped when the program ends. Counters the summary checks:
// - "frames": displayed frames from a controller change to the first frame that shows it.
#pragma once

#include <benchmark/benchmark.h>

namespace Varnix::bench {

// A live frame of the preview (the overlay, the settings page and the Game window), against an
// empty frame of the same window: no plugin loaded, no host windows.
void previewLiveFrame(benchmark::State& state);
void previewEmptyFrame(benchmark::State& state);

// A controller change to an idle window and the frames the program's loop draws until one shows
// the dot where the change put it, against a frame and read-back with the stick held still.
void previewControllerChange(benchmark::State& state);
void previewFrameWithoutChange(benchmark::State& state);

// The preview idle, the stick still, in the program's own loop (a frame only when one is due,
// else waiting on SDL's events), against the same window with nothing loaded idling the same
// way. Measured in the process's processor time, all threads (Mesa's rasteriser among them)
// included. Counter "frames": frames drawn per iteration.
void previewIdle(benchmark::State& state);
void emptyWindowIdle(benchmark::State& state);

} // namespace Varnix::bench
