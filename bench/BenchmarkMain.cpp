// Runs every benchmark pair in one run, then prints each measured call's ratio to its floor and
// whether the pair meets its target. Exits with 1 when a target is missed or a benchmark failed,
// and at start-up when the overlay's floor no longer draws what the overlay draws.
#include "AllocationCounter.h"
#include "PluginBenchmarks.h"
#ifdef VARNIX_PREVIEW_BENCHMARKS
#include "PreviewBenchmarks.h"
#endif

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum class Check {
    Ratio,            // the ratio to the floor is at most the target
    PluginAllocation, // the ratio is at most the target and the plugin allocates nothing
    ChangeEveryFrame, // the ratio is reported; the drag changed the setting on every frame only
    OneWrite,         // the ratio is reported; the configuration file is written once
    Reported,         // the ratio is reported
    FirstFrameShows,  // the ratio is reported; a controller change shows on the next frame
    FarBelowACore,    // processor time over real time, a share of one core, at most the target
};

struct Pair {
    const char* measured;
    void (*measuredFunction)(benchmark::State&);
    const char* floor;
    void (*floorFunction)(benchmark::State&);
    benchmark::TimeUnit unit;
    Check check;
    double largestRatio; // for Ratio and PluginAllocation; the largest share for FarBelowACore
};

namespace vb = Varnix::bench;

const std::vector<Pair> pairs = {
    {"samplePlayerInput", vb::samplePlayerInputOnce, "host queries of samplePlayerInput",
     vb::hostQueriesOfSampling, benchmark::kNanosecond, Check::PluginAllocation, 1.2},
    {"UI frame with the overlay", vb::overlayFrame,
     "UI frame with the overlay's shapes and texts at fixed places", vb::overlayFloorFrame,
     benchmark::kMicrosecond, Check::PluginAllocation, 2},
    {"UI frame with the overlay", vb::overlayFrame, "UI frame with an empty window",
     vb::emptyWindowFrame, benchmark::kMicrosecond, Check::Reported, 0},
    {"saveConfig, flushed", vb::saveConfigOnce,
     "write, flush and rename of its bytes, and the folder's flush", vb::writeFlushAndReplaceOnce,
     benchmark::kMicrosecond, Check::Ratio, 2},
    {"saveConfig in place, flushed", vb::saveConfigInPlaceOnce,
     "open, write at the start, size, flush and close of its bytes", vb::writeBytesInPlaceOnce,
     benchmark::kMicrosecond, Check::Ratio, 1.5},
    {"settings-page frame with a drag change", vb::settingsFrameWithDrag,
     "settings-page frame without a change", vb::settingsFrameWithoutChange,
     benchmark::kMicrosecond, Check::ChangeEveryFrame, 0},
    {"settings-page frame with a drag change", vb::settingsFrameWithDrag,
     "settings-page frame without a change, and an open, write and close of a save's bytes",
     vb::settingsFrameWithoutChangeAndBytesWritten, benchmark::kMicrosecond, Check::Ratio, 2},
    {"settings-page frame with a drag change beside 10,000 other files",
     vb::settingsFrameWithDragBesideManyFiles, "settings-page frame with a drag change",
     vb::settingsFrameWithDrag, benchmark::kMicrosecond, Check::Ratio, 1.2},
    {"settings-page frame that ends a drag", vb::settingsFrameEndingADrag,
     "settings-page frame with a drag change", vb::settingsFrameWithDrag, benchmark::kMicrosecond,
     Check::Reported, 0},
    {"onUnload after a drag", vb::onUnloadAfterDrag, "settings-page frame with a drag change",
     vb::settingsFrameWithDrag, benchmark::kMicrosecond, Check::Reported, 0},
    {"onLoad with a complete configuration file", vb::onLoadWithConfigFile,
     "onLoad without a configuration file", vb::onLoadWithoutConfigFile, benchmark::kMicrosecond,
     Check::OneWrite, 0},
#ifdef VARNIX_PREVIEW_BENCHMARKS
    {"preview: live frame", vb::previewLiveFrame, "preview: empty frame of the same window",
     vb::previewEmptyFrame, benchmark::kMillisecond, Check::Reported, 0},
    {"preview: controller change to the frame that shows it", vb::previewControllerChange,
     "preview: frame and read-back without a change", vb::previewFrameWithoutChange,
     benchmark::kMillisecond, Check::FirstFrameShows, 0},
    {"preview: idle, the stick still", vb::previewIdle,
     "preview: the same window with nothing loaded, idle", vb::emptyWindowIdle,
     benchmark::kMillisecond, Check::FarBelowACore, 0.02},
#endif
};

// What the summary needs of a benchmark's result: its median over the repetitions when there
// are several, else its single run.
struct Result {
    double realTime = 0; // per iteration, in the benchmark's time unit
    double cpuTime = 0;  // the same, of the process's processor time
    std::map<std::string, double> counters;
    bool failed = false;
};

// Shows Google Benchmark's usual console output and keeps each benchmark's result.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    using benchmark::ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& runs) override {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) {
                continue;
            }
            Result& result = results[run.run_name.function_name];
            if (run.error_occurred) {
                result.failed = true;
                continue;
            }
            result.realTime = run.GetAdjustedRealTime();
            result.cpuTime = run.GetAdjustedCPUTime();
            result.counters.clear();
            for (const auto& [name, counter] : run.counters) {
                result.counters[name] = counter.value;
            }
        }
    }

    // Benchmarks that reported no run, such as those a filter left out, have no result.
    const Result* find(const std::string& name) const {
        const auto found = results.find(name);
        return found == results.end() ? nullptr : &found->second;
    }

private:
    std::map<std::string, Result> results;
};

double counter(const Result& result, const char* name) {
    const auto found = result.counters.find(name);
    return found == result.counters.end() ? 0 : found->second;
}

// Three significant digits, without an exponent.
std::string shown(double value) {
    char text[32];
    std::snprintf(text, sizeof text, value >= 100 ? "%.0f" : "%.3g", value);
    return text;
}

// Prints one pair's line and its check; returns false if the check fails.
bool summarise(const Pair& pair, const Result& measured, const Result& floor) {
    const char* unit = benchmark::GetTimeUnitString(pair.unit);
    const double ratio = measured.realTime / floor.realTime;
    std::printf("%s: %s %s real, %s %s processor\n", pair.measured,
                shown(measured.realTime).c_str(), unit, shown(measured.cpuTime).c_str(), unit);
    std::printf("  against %s: %s %s real, %s %s processor\n", pair.floor,
                shown(floor.realTime).c_str(), unit, shown(floor.cpuTime).c_str(), unit);
    std::printf("  ratio %.2fx (processor time %.2fx)", ratio, measured.cpuTime / floor.cpuTime);
    bool met = true;
    switch (pair.check) {
    case Check::Ratio:
    case Check::PluginAllocation:
        met = ratio <= pair.largestRatio;
        std::printf(", target at most %.1fx: %s\n", pair.largestRatio, met ? "met" : "MISSED");
        break;
    case Check::ChangeEveryFrame:
    case Check::OneWrite:
    case Check::Reported:
    case Check::FirstFrameShows:
    case Check::FarBelowACore:
        std::printf(" (reported)\n");
        break;
    }
    if (pair.check == Check::FirstFrameShows) {
        const double frames = counter(measured, "frames");
        const bool next = frames == 1;
        std::printf("  frames from a controller change to the first that shows it: %g, target 1: "
                    "%s\n",
                    frames, next ? "met" : "MISSED");
        met = met && next;
    }
    if (pair.check == Check::FarBelowACore) {
        const double share = measured.cpuTime / measured.realTime;
        const double floorShare = floor.cpuTime / floor.realTime;
        const bool below = share <= pair.largestRatio;
        std::printf("  processor time of the whole process: %.1f %% of one core, the floor's "
                    "%.1f %%, target at most %.0f %%: %s\n",
                    share * 100, floorShare * 100, pair.largestRatio * 100,
                    below ? "met" : "MISSED");
        met = met && below;
    }
    if (pair.check == Check::PluginAllocation) {
        const double total = counter(measured, "allocations");
        const double host = counter(floor, "allocations");
        const double plugin = total - host;
        const bool none = plugin == 0;
        std::printf("  heap allocations per call: %g, of which the floor's %g, so the plugin's own "
                    "%g, target 0: %s\n",
                    total, host, plugin, none ? "met" : "MISSED");
        met = met && none;
    }
    if (pair.check == Check::ChangeEveryFrame) {
        const double withDrag = counter(measured, "changes");
        const double without = counter(floor, "changes");
        const bool valid = withDrag == 1 && without == 0;
        std::printf("  settings changes per frame: %g with the drag, %g without: %s\n", withDrag,
                    without, valid ? "as intended" : "NOT AS INTENDED");
        met = met && valid;
    }
    if (pair.check == Check::OneWrite) {
        const double withFile = counter(measured, "writes");
        const double without = counter(floor, "writes");
        const bool once = withFile == 1;
        std::printf("  configuration file writes per onLoad: %g with the file, %g without, "
                    "target 1 with the file: %s\n",
                    withFile, without, once ? "met" : "MISSED");
        met = met && once;
    }
    return met;
}

} // namespace

int main(int argc, char** argv) {
    Varnix::bench::countImGuiAllocations();
    // A floor that drew less or other than the overlay would make its ratio say nothing.
    if (const std::optional<std::string> difference = vb::overlayFloorDifference()) {
        std::fprintf(stderr,
                     "varnix-benchmarks: the overlay's floor does not draw what the overlay "
                     "draws: %s\n",
                     difference->c_str());
        return 1;
    }
    // Five repetitions, interleaved, so that the median of each is compared with its floor's
    // taken over the same stretch of time; flags given later replace these.
    std::vector<char*> arguments{argv[0]};
    std::string defaults[] = {"--benchmark_repetitions=5",
                              "--benchmark_enable_random_interleaving=true",
                              "--benchmark_display_aggregates_only=true"};
    for (std::string& flag : defaults) {
        arguments.push_back(flag.data());
    }
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    int argumentCount = static_cast<int>(arguments.size());

    // A call that is one pair's floor and another's measured call runs once.
    std::set<std::string_view> registeredNames;
    for (const Pair& pair : pairs) {
        for (const auto& [name, function] : {std::pair{pair.measured, pair.measuredFunction},
                                             std::pair{pair.floor, pair.floorFunction}}) {
            if (!registeredNames.insert(name).second) {
                continue;
            }
            benchmark::internal::Benchmark* const registered =
                benchmark::RegisterBenchmark(name, function)->Unit(pair.unit);
            // A paced frame mostly sleeps: its processor time is the whole process's, all its
            // threads included, against the real time that passed.
            if (pair.check == Check::FarBelowACore) {
                registered->MeasureProcessCPUTime()->UseRealTime();
            }
        }
    }
    benchmark::Initialize(&argumentCount, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(argumentCount, arguments.data())) {
        return 2;
    }
    RecordingReporter reporter(::isatty(STDOUT_FILENO) != 0
                                   ? benchmark::ConsoleReporter::OO_ColorTabular
                                   : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf(
        "\nEach call against its floor: time per call, median of the repetitions; the ratio of "
        "real times is the one checked\n");
    bool allMet = true;
    for (const Pair& pair : pairs) {
        const Result* measured = reporter.find(pair.measured);
        const Result* floor = reporter.find(pair.floor);
        if (measured == nullptr || floor == nullptr) {
            continue;
        }
        if (measured->failed || floor->failed) {
            std::printf("%s: FAILED, see the error above\n", pair.measured);
            allMet = false;
            continue;
        }
        allMet = summarise(pair, *measured, *floor) && allMet;
    }
    return allMet ? 0 : 1;
}
