// The measured calls of the plugin and the floor each one is compared with. Each benchmark also
// sets counters that the summary checks:
// - "allocations": heap allocations per call, counted in an untimed pass after the timed loop;
// - "changes": settings changes per frame that the drag made;
// - "writes": configuration file writes per onLoad.
#pragma once

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

namespace Varnix::bench {

// samplePlayerInput, against the host queries it makes with none of its own logic.
void samplePlayerInputOnce(benchmark::State& state);
void hostQueriesOfSampling(benchmark::State& state);

// A UI frame that draws the overlay, against one that draws the same shapes and texts at fixed
// places in the same window, and against one that draws an empty window with its flags.
void overlayFrame(benchmark::State& state);
void overlayFloorFrame(benchmark::State& state);
void emptyWindowFrame(benchmark::State& state);
// How one frame of the overlay's floor differs from one of the overlay, in their draw data's
// lists, commands, vertices and indices; none if it draws the same.
std::optional<std::string> overlayFloorDifference();

// saveConfig outside a UI call, flushed, against writing the same bytes to a file beside it,
// flushing it, renaming it over the file and flushing the folder.
void saveConfigOnce(benchmark::State& state);
void writeFlushAndReplaceOnce(benchmark::State& state);
// saveConfig of a file with a second hard link, which it writes in place and flushes, against
// one open, one write at the start of the file, setting its size, a flush and a close.
void saveConfigInPlaceOnce(benchmark::State& state);
void writeBytesInPlaceOnce(benchmark::State& state);

// A settings-page frame in which a mouse drag changes a setting, and so saves it to the held
// temporary file unflushed, against one with the mouse held still on the same control.
void settingsFrameWithDrag(benchmark::State& state);
void settingsFrameWithoutChange(benchmark::State& state);
// ... against the frame held still and one open, write and close of a save's bytes.
void settingsFrameWithoutChangeAndBytesWritten(benchmark::State& state);
// The frame with a drag change with 10,000 other files in the cfg folder, against one without.
void settingsFrameWithDragBesideManyFiles(benchmark::State& state);

// The settings-page frame held still after a drag's change, which ends the burst and flushes its
// save (the drag's frame before it untimed), against a drag frame.
void settingsFrameEndingADrag(benchmark::State& state);
// onUnload after a drag's frame (untimed), which flushes the drag's save, against a drag frame.
void onUnloadAfterDrag(benchmark::State& state);

// onLoad with a complete configuration file in the host folder, against onLoad without one.
void onLoadWithConfigFile(benchmark::State& state);
void onLoadWithoutConfigFile(benchmark::State& state);

} // namespace Varnix::bench
