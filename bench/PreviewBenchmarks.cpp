#include "PreviewBenchmarks.h"

#include "BuiltFiles.h"
#include "TestFiles.h"
#include "XServer.h"
#include "app/HostUi.h"
#include "app/PluginHost.h"
#include "app/Script.h"
#include "preview/FrameSchedule.h"
#include "preview/HostControls.h"
#include "preview/Input.h"
#include "preview/VirtualPad.h"
#include "preview/Window.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace Varnix::bench {

namespace {

constexpr int windowWidth = 1280;
constexpr int windowHeight = 720;
// The overlay three times its default size at (800, 560), a box of half side 3 * 720 / 1000 * 50,
// clear of the settings page at the top left and the Game window at the top right.
constexpr int overlayX = 800;
constexpr int overlayY = 560;
constexpr int boxHalfSize = 108;
// Frames after which a change that never shows counts as lost.
constexpr int framesBeforeGivingUp = 10;
// How long one idle iteration lasts, and the longest wait for a change's event.
constexpr std::chrono::milliseconds idleSpan(250);
constexpr std::chrono::milliseconds longestWait(1000);

// The display for the window: DISPLAY's, else the program's own Xvfb.
void ensureDisplay() {
    static std::unique_ptr<previewtest::XServer> ownServer;
    const char* display = std::getenv("DISPLAY");
    if ((display == nullptr || *display == '\0') && !ownServer) {
        ownServer = std::make_unique<previewtest::XServer>();
        ::setenv("DISPLAY", ownServer->display().c_str(), 1);
    }
}

// One preview as varnix-preview runs it: the window, the real plugin module, the controls, and
// a virtual controller to drive it. Made at the first preview benchmark, kept to the end.
class Preview {
public:
    static Preview& instance() {
        static Preview* preview = [] {
            ensureDisplay();
            return new Preview();
        }();
        return *preview;
    }

    // The overlay, the settings page and the Game window, or nothing at all.
    void setLive(bool live) {
        if (live && !host.isLoaded()) {
            host.load(besideThisProgram(VARNIX_MODULE_FILE));
            controls.setThreshold(0.5F);
            host.runConsoleLine("varnixWinXPos " + std::to_string(overlayX));
            host.runConsoleLine("varnixWinYPos " + std::to_string(overlayY));
            host.runConsoleLine("varnixScale 3");
        } else if (!live && host.isLoaded()) {
            host.unload();
        }
        ui.showSettings(live);
        if (live) {
            ui.setHostWindows([this] { controls.draw(); });
        } else {
            ui.setHostWindows(nullptr);
        }
        // The library shows a new window from its second frame on.
        frame();
        frame();
    }

    // One displayed frame as the program draws it: events, the input event, the UI frame.
    void frame() {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            schedule.eventTaken();
            window.handleEvent(event);
            input.handleEvent(event, false);
        }
        host.world().setInput(input.update());
        host.deliverEvent(hostsim::playerInputEvent);
        ui.frame();
        schedule.frameDrawn();
        ++framesDrawn;
    }

    // The program's loop for `span`: a frame whenever the schedule has one due, else waiting on
    // SDL's events. Returns the frames drawn.
    long runFor(std::chrono::milliseconds span) {
        const long before = framesDrawn;
        const auto end = std::chrono::steady_clock::now() + span;
        for (auto now = std::chrono::steady_clock::now(); now < end;
             now = std::chrono::steady_clock::now()) {
            if (schedule.waitForNextFrame(
                    std::chrono::duration_cast<std::chrono::milliseconds>(end - now))) {
                frame();
            }
        }
        return framesDrawn - before;
    }

    // Draws the frames still due, until the schedule waits for a change.
    void settle() {
        while (schedule.waitForNextFrame(std::chrono::milliseconds(0))) {
            frame();
        }
    }

    // Waits for the next frame as the program does and draws it; false if none came.
    bool nextFrame() {
        if (!schedule.waitForNextFrame(longestWait)) {
            return false;
        }
        frame();
        return true;
    }

    // Whether the last frame shows the dot of a stick at (x, y), x right and y down.
    bool showsDot(float stickX, float stickY) {
        const hostsim::Image picture = ui.picture();
        const hostsim::Rgba pixel =
            picture.pixel(overlayX + static_cast<int>(boxHalfSize * stickX),
                          overlayY + static_cast<int>(boxHalfSize * stickY));
        return pixel.r > 200 && pixel.g > 200 && pixel.b > 200;
    }

    void holdStick(float x, float y) {
        hostsim::preview::PadStep step;
        step.leftX = x;
        step.leftY = y;
        pad.hold(step);
    }

private:
    Preview()
        : host(folder.path()), ui(host),
          window(ui.context(), "varnix-benchmarks", windowWidth, windowHeight), pad({}),
          controls(host, ui, input, nullptr, besideThisProgram(VARNIX_MODULE_FILE),
                   folder.path() / "out", consoleOutput),
          schedule(60) {
        ui.usePresenter(&window);
        host.world().setChangeObserver([this] { schedule.changed(); });
        // The controller attached at start is opened by the first frame's events.
        frame();
    }

    HostFolder folder;
    hostsim::preview::SdlLibrary sdl;
    hostsim::PluginHost host;
    hostsim::HostUi ui;
    hostsim::preview::WindowPresenter window;
    hostsim::preview::VirtualPad pad;
    hostsim::preview::InputSource input;
    std::ostringstream consoleOutput; // nothing is typed into the console here
    hostsim::preview::HostControls controls;
    hostsim::preview::FrameSchedule schedule;
    long framesDrawn = 0;
};

void idle(benchmark::State& state, bool live) {
    Preview& preview = Preview::instance();
    preview.setLive(live);
    preview.settle();
    long frames = 0;
    for (auto _ : state) {
        frames += preview.runFor(idleSpan);
    }
    state.counters["frames"] =
        static_cast<double>(frames) / static_cast<double>(state.iterations());
}

} // namespace

void previewLiveFrame(benchmark::State& state) {
    Preview& preview = Preview::instance();
    preview.setLive(true);
    for (auto _ : state) {
        preview.frame();
    }
}

void previewEmptyFrame(benchmark::State& state) {
    Preview& preview = Preview::instance();
    preview.setLive(false);
    for (auto _ : state) {
        preview.frame();
    }
}

void previewControllerChange(benchmark::State& state) {
    Preview& preview = Preview::instance();
    preview.setLive(true);
    long changes = 0;
    long frames = 0;
    float side = 0.5F;
    for (auto _ : state) {
        // From an idle window, as a player's first move finds it.
        state.PauseTiming();
        preview.settle();
        state.ResumeTiming();
        side = -side;
        preview.holdStick(side, side);
        ++changes;
        for (int shown = 0; shown < framesBeforeGivingUp && preview.nextFrame(); ++shown) {
            ++frames;
            if (preview.showsDot(side, side)) {
                break;
            }
        }
    }
    state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(changes);
}

void previewFrameWithoutChange(benchmark::State& state) {
    Preview& preview = Preview::instance();
    preview.setLive(true);
    preview.holdStick(0.5F, 0.5F);
    preview.frame();
    for (auto _ : state) {
        preview.frame();
        benchmark::DoNotOptimize(preview.showsDot(0.5F, 0.5F));
    }
}

void previewIdle(benchmark::State& state) {
    idle(state, true);
}

void emptyWindowIdle(benchmark::State& state) {
    idle(state, false);
}

} // namespace Varnix::bench
