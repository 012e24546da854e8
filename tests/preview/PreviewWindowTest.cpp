// varnix-preview in a real window: each test starts its own Xvfb, runs the program in it with
// Mesa's OpenGL, drives it by the virtual game controller or by X keyboard and mouse events
// (xdotool), and checks its screenshots pixel by pixel. Waits are for conditions (a line in the
// recorded session, a process ending, the session at rest) with generous bounds, never for a time.
#include "BuiltFiles.h"
#include "TestFiles.h"
#include "XServer.h"
#include "render/Image.h"
#include "render/Png.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using previewtest::Process;
using previewtest::XServer;
using ::testing::HasSubstr;

const std::string previewPath = besideThisProgram(VARNIX_PREVIEW_FILE).string();
const std::string simPath = besideThisProgram(VARNIX_SIM_FILE).string();
const std::string modulePath = besideThisProgram(VARNIX_MODULE_FILE).string();

// The overlay every window test starts from: its box centred at (200, 400) and three times the
// default size, so that on a 600-pixel display the box's half side is 3 * 600 / 1000 * 50 = 90
// pixels and the dot's radius 4.5. The game's dodge threshold is 0.5.
constexpr int centreX = 200;
constexpr int centreY = 400;
constexpr int boxHalf = 90;
constexpr const char* seededCfg = "varnixWinXPos \"200\"\n"
                                  "varnixWinYPos \"400\"\n"
                                  "varnixScale \"3\"\n";
// The same place at the default scale.
constexpr const char* unscaledCfg = "varnixWinXPos \"200\"\n"
                                    "varnixWinYPos \"400\"\n";

bool bright(hostsim::Rgba pixel) {
    return pixel.r > 200 && pixel.g > 200 && pixel.b > 200;
}
bool reddish(hostsim::Rgba pixel) {
    return pixel.r > pixel.g + 15 && pixel.r > pixel.b + 15;
}
bool greenish(hostsim::Rgba pixel) {
    return pixel.g > pixel.r + 15 && pixel.g > pixel.b + 15;
}

// Text in the Game window's colour for a warning, orange, anti-aliased on the dark window.
int warningPixels(const hostsim::Image& image, hostsim::PixelRect rect) {
    int count = 0;
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        for (int x = rect.x; x < rect.x + rect.width; ++x) {
            const hostsim::Rgba p = image.pixel(x, y);
            count += p.r > 150 && p.g > p.b + 60 && p.r > p.g + 25 ? 1 : 0;
        }
    }
    return count;
}

// Where the dot of a controller stick (x right, y down) lies.
int dotX(float stickX) {
    return centreX + static_cast<int>(std::lround(boxHalf * static_cast<double>(stickX)));
}
int dotY(float stickY) {
    return centreY + static_cast<int>(std::lround(boxHalf * static_cast<double>(stickY)));
}

// Bright pixels inside the box, off its border, the dot and the centre: the deadzone's outline.
int deadzonePixels(const hostsim::Image& image, float stickX, float stickY) {
    int count = 0;
    for (int y = centreY - boxHalf + 4; y < centreY + boxHalf - 4; ++y) {
        for (int x = centreX - boxHalf + 4; x < centreX + boxHalf - 4; ++x) {
            const bool nearDot = std::hypot(x - dotX(stickX), y - dotY(stickY)) < 8;
            const bool nearCentre = std::hypot(x - centreX, y - centreY) < 5;
            count += !nearDot && !nearCentre && bright(image.pixel(x, y)) ? 1 : 0;
        }
    }
    return count;
}

class PreviewWindowTest : public ::testing::Test {
protected:
    PreviewWindowTest() { std::ofstream(host.cfgFile(), std::ios::binary) << seededCfg; }

    std::filesystem::path file(const std::string& name) const { return scratch.path() / name; }
    std::filesystem::path write(const std::string& name, const std::string& content) const {
        std::ofstream(file(name), std::ios::binary) << content;
        return file(name);
    }

    // Runs varnix-preview to its end with the host folder and these options.
    int preview(std::vector<std::string> options,
                const std::map<std::string, std::string>& environment) {
        options.insert(options.begin(), {previewPath, "--host-dir", host.path().string()});
        return previewtest::runToEnd(options, environment, file("stdout"), file("stderr"));
    }
    std::string out() const { return readFile(file("stdout")).value_or(""); }
    std::string err() const { return readFile(file("stderr")).value_or(""); }

    HostFolder host;
    ScratchFolder scratch;
};

class RecordedSession;

// A live session recorded from a settings file: the file it started from, its recording and the
// file it left.
struct LiveRecording {
    std::string startCfg;
    std::string recorded;
    std::string cfg;
};

class LiveWindowTest : public PreviewWindowTest {
protected:
    // Records a live session in an 800x600 window from `startCfg`: once the plugin has loaded,
    // `steps` drive it, then Esc pressed `escapes` times must end it well.
    void record(const std::string& startCfg, int escapes,
                const std::function<void(RecordedSession&)>& steps, LiveRecording& session);

    XServer x;
};

TEST_F(LiveWindowTest, TheDotFollowsTheControllerTheTintTurnsGreenAndAFoldFoldsTheDeadzone) {
    // Each change is pictured on the very frame it happens: the frame's input goes first.
    const std::filesystem::path pad = write("pad", "1 0 0\n"
                                                   "4 0.2 0.1\n"
                                                   "7 0.5 -0.4\n"
                                                   "10 0.3 0.1 rightshoulder\n");
    ASSERT_EQ(0,
              preview({"--size", "800x600", "--frames", "10", "--virtual-pad", pad.string(),
                       "--screenshot", "3:" + file("3.png").string(), "--screenshot",
                       "4:" + file("4.png").string(), "--screenshot", "7:" + file("7.png").string(),
                       "--screenshot", "10:" + file("10.png").string()},
                      x.environment()))
        << err();
    EXPECT_THAT(out(), HasSubstr("controller: Virtual Controller\n"));
    EXPECT_THAT(out(), HasSubstr("wrote " + file("10.png").string() + "\n"));

    const hostsim::Image centred = hostsim::readPng(file("3.png"));
    ASSERT_EQ(800, centred.width);
    ASSERT_EQ(600, centred.height);
    EXPECT_TRUE(bright(centred.pixel(dotX(0), dotY(0)))) << centred.pixel(dotX(0), dotY(0));
    // A tint pixel away from the dot and the deadzone.
    EXPECT_TRUE(reddish(centred.pixel(150, 350))) << centred.pixel(150, 350);

    const hostsim::Image inside = hostsim::readPng(file("4.png"));
    EXPECT_TRUE(bright(inside.pixel(dotX(0.2F), dotY(0.1F))));
    EXPECT_FALSE(bright(inside.pixel(dotX(0), dotY(0)))) << "the dot stayed in the centre";
    EXPECT_TRUE(reddish(inside.pixel(150, 350))) << inside.pixel(150, 350);

    const hostsim::Image crossed = hostsim::readPng(file("7.png"));
    EXPECT_TRUE(bright(crossed.pixel(dotX(0.5F), dotY(-0.4F))));
    EXPECT_TRUE(greenish(crossed.pixel(150, 350))) << crossed.pixel(150, 350);
    // The deadzone's outline: a diamond of half-diagonal 45 pixels, some 250 pixels around.
    EXPECT_GT(deadzonePixels(crossed, 0.5F, -0.4F), 100);

    const hostsim::Image folded = hostsim::readPng(file("10.png"));
    EXPECT_LT(deadzonePixels(folded, 1.3F, 0.1F), 10);
    EXPECT_TRUE(greenish(folded.pixel(150, 350))) << folded.pixel(150, 350);
}

TEST_F(LiveWindowTest, AFirstStartPlacesTheOverlayAtTheWindowsCentreAndALaterOneKeepsIt) {
    std::filesystem::remove(host.cfgFile());
    const std::filesystem::path record = file("session.script");
    ASSERT_EQ(0, preview({"--size", "800x600", "--frames", "3", "--record", record.string(),
                          "--screenshot", "3:" + file("3.png").string()},
                         x.environment()))
        << err();
    EXPECT_THAT(out(), HasSubstr("first start: the overlay is placed at the window's centre"));
    const std::string cfg = readFile(host.cfgFile()).value_or("");
    EXPECT_THAT(cfg, HasSubstr("varnixWinXPos \"400\"\nvarnixWinYPos \"300\"\n"));
    // The plugin's defaults as it loaded them, then the host's placing.
    const std::string recorded = readFile(record).value_or("");
    EXPECT_THAT(recorded, HasSubstr("sim.load\nvarnixWinXPos \"0.0\"\nvarnixWinYPos \"0.0\"\n"));
    EXPECT_THAT(recorded, HasSubstr("\nsim.threshold 0.5\nvarnixWinXPos 400; varnixWinYPos 300\n"));
    // The box's outline at default size on 600 lines, half side 30 around (400, 300), stands out
    // of the red tint inside it and of the backdrop outside.
    const hostsim::Image frame = hostsim::readPng(file("3.png"));
    const hostsim::Rgba outline = frame.pixel(400 - 30, 300);
    EXPECT_TRUE(reddish(frame.pixel(400 - 20, 300))) << frame.pixel(400 - 20, 300);
    EXPECT_GT(outline.g, frame.pixel(400 - 20, 300).g + 40) << outline;
    EXPECT_GT(outline.g, frame.pixel(400 - 40, 300).g + 40) << outline;

    // A later start leaves the stored place alone.
    ASSERT_EQ(0, preview({"--size", "640x480", "--frames", "2"}, x.environment())) << err();
    EXPECT_THAT(out(), ::testing::Not(HasSubstr("first start")));
    EXPECT_THAT(readFile(host.cfgFile()).value_or(""),
                HasSubstr("varnixWinXPos \"400\"\nvarnixWinYPos \"300\"\n"));
}

TEST_F(LiveWindowTest, DetachingKeepsTheLastSampleAndSaysSoAndAttachingTakesItBack) {
    const std::filesystem::path pad = write("pad", "1 0.5 -0.5\n"
                                                   "5 detach\n"
                                                   "6 -0.5 0.5\n"
                                                   "9 attach\n");
    ASSERT_EQ(
        0, preview({"--size", "800x600", "--frames", "10", "--virtual-pad", pad.string(),
                    "--screenshot", "4:" + file("4.png").string(), "--screenshot",
                    "8:" + file("8.png").string(), "--screenshot", "10:" + file("10.png").string()},
                   x.environment()))
        << err();
    EXPECT_THAT(out(), HasSubstr("controller detached: Virtual Controller; last sample kept\n"));
    EXPECT_THAT(out(), HasSubstr("controller attached: Virtual Controller\n"));

    const hostsim::Image attached = hostsim::readPng(file("4.png"));
    const hostsim::Image detached = hostsim::readPng(file("8.png"));
    const hostsim::Image again = hostsim::readPng(file("10.png"));
    EXPECT_TRUE(bright(attached.pixel(dotX(0.5F), dotY(-0.5F))));
    // The stick moved while unplugged; the preview shows the last sample it had.
    EXPECT_TRUE(bright(detached.pixel(dotX(0.5F), dotY(-0.5F))));
    EXPECT_FALSE(bright(detached.pixel(dotX(-0.5F), dotY(0.5F))));
    // Plugged in again, the controller's stick as it now is.
    EXPECT_TRUE(bright(again.pixel(dotX(-0.5F), dotY(0.5F))));
    EXPECT_FALSE(bright(again.pixel(dotX(0.5F), dotY(-0.5F))));
}

// The recorded session's `sim.frame` number `index` (from 1) gets a name, so varnix-sim writes it.
std::string nameFrame(const std::string& script, int index, const std::string& name) {
    std::string named;
    std::size_t start = 0;
    int frames = 0;
    while (start < script.size()) {
        const std::size_t end = script.find('\n', start);
        std::string line = script.substr(start, end - start);
        if (line == "sim.frame" && ++frames == index) {
            line += " " + name;
        }
        named += line + "\n";
        start = end == std::string::npos ? script.size() : end + 1;
    }
    return named;
}

TEST_F(LiveWindowTest, ARecordedSessionReplaysInVarnixSimAndPlaysLiveWithTheSameOverlayPixels) {
    const std::filesystem::path pad = write("pad", "1 0 0\n"
                                                   "3 0.2 0.1\n"
                                                   "5 0.5 -0.4 leftshoulder\n"
                                                   "7 -0.3 0.6\n");
    const std::filesystem::path record = file("session.script");
    ASSERT_EQ(
        0, preview({"--size", "800x600", "--frames", "9", "--virtual-pad", pad.string(), "--record",
                    record.string(), "--screenshot", "5:" + file("live5.png").string(),
                    "--screenshot", "8:" + file("live8.png").string()},
                   x.environment()))
        << err();
    const std::string session = readFile(record).value_or("");
    EXPECT_THAT(session, HasSubstr("sim.display 800 600\nsim.load\nvarnixWinXPos \"200\"\n"
                                   "varnixWinYPos \"400\"\nvarnixScale \"3\"\n"));
    EXPECT_THAT(session, HasSubstr("\nsim.threshold 0.5\n"));
    // Quitting unloads the plugin, in a replay as here, so the recording leaves that out.
    EXPECT_THAT(session, ::testing::EndsWith("sim.frame\n"));
    EXPECT_THAT(session, ::testing::Not(HasSubstr("sim.unload")));

    // A fresh host folder with the same settings, as the live session started from.
    const HostFolder replayHost;
    std::ofstream(replayHost.cfgFile(), std::ios::binary) << seededCfg;
    const std::filesystem::path replay =
        write("replay.script", nameFrame(nameFrame(session, 5, "sim5"), 8, "sim8"));
    ASSERT_EQ(0, previewtest::runToEnd({simPath, "--host-dir", replayHost.path().string(), "--out",
                                        file("out").string(), replay.string()},
                                       {}, file("sim-stdout"), file("sim-stderr")))
        << readFile(file("sim-stderr")).value_or("");

    // And the same recording played live in the window, one recorded frame a displayed frame.
    const HostFolder playedHost;
    std::ofstream(playedHost.cfgFile(), std::ios::binary) << seededCfg;
    ASSERT_EQ(0, previewtest::runToEnd(
                     {previewPath, "--host-dir", playedHost.path().string(), "--size", "800x600",
                      "--frames", "12", "--screenshot", "5:" + file("played5.png").string(),
                      "--screenshot", "8:" + file("played8.png").string(), "--screenshot",
                      "12:" + file("played12.png").string(), record.string()},
                     x.environment(), file("played-stdout"), file("played-stderr")))
        << readFile(file("played-stderr")).value_or("");

    const struct {
        const char* live;
        std::filesystem::path replayed;
        std::filesystem::path played;
        float stickX, stickY;
    } frames[] = {
        // The left shoulder's fold of -1 is added to the stick's 0.5.
        {"live5.png", file("out") / "sim5.png", file("played5.png"), -0.5F, -0.4F},
        {"live8.png", file("out") / "sim8.png", file("played8.png"), -0.3F, 0.6F},
    };
    for (const auto& frame : frames) {
        SCOPED_TRACE(frame.live);
        const hostsim::Image live = hostsim::readPng(file(frame.live));
        for (const std::filesystem::path& other : {frame.replayed, frame.played}) {
            SCOPED_TRACE(other.filename().string());
            const hostsim::Image b = hostsim::readPng(other);
            ASSERT_EQ(live.width, b.width);
            ASSERT_EQ(live.height, b.height);
            // The overlay's window and its read-outs; the host's own windows are live only.
            const hostsim::PixelRect overlay{0, 250, 420, 350};
            int differing = 0;
            for (int y = overlay.y; y < overlay.y + overlay.height; ++y) {
                for (int x0 = overlay.x; x0 < overlay.x + overlay.width; ++x0) {
                    differing += live.pixel(x0, y) == b.pixel(x0, y) ? 0 : 1;
                }
            }
            EXPECT_EQ(0, differing);
        }
        // The region does hold the overlay, not just the backdrop.
        EXPECT_TRUE(bright(live.pixel(dotX(frame.stickX), dotY(frame.stickY))));
    }
    // After the script the session goes on with the plugin it left loaded, the stick now the
    // keyboard's, centred.
    const hostsim::Image after = hostsim::readPng(file("played12.png"));
    EXPECT_TRUE(bright(after.pixel(dotX(0), dotY(0))));
    EXPECT_TRUE(reddish(after.pixel(150, 350))) << after.pixel(150, 350);
}

// Runs xdotool in the test's X server.
void xdotool(const XServer& x, const std::vector<std::string>& arguments,
             const std::filesystem::path& folder) {
    std::vector<std::string> argv{"/usr/bin/xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ASSERT_EQ(0, previewtest::runToEnd(argv, x.environment(), folder / "xdotool-out",
                                       folder / "xdotool-err"))
        << readFile(folder / "xdotool-err").value_or("");
}

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

float savedFloat(const std::string& cfg, const std::string& name) {
    const std::size_t at = cfg.find(name + " \"");
    if (at == std::string::npos) {
        return NAN;
    }
    const char* const start = cfg.data() + at + name.size() + 2;
    float value = NAN;
    std::from_chars(start, cfg.data() + cfg.size(), value);
    return value;
}

// The temporary files beside `file` that a recording into it writes until its end.
std::vector<std::filesystem::path> recordingsUnderWay(const std::filesystem::path& file) {
    std::vector<std::filesystem::path> found;
    const std::string prefix = file.filename().string() + ".recording-";
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
        if (entry.path().filename().string().starts_with(prefix)) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// `rect` of the screen as the X server shows it, from the file in XWD form that Xvfb keeps of it
// in the folder its -fbdir names: a header of big-endian 32-bit fields, a colour map, then the
// rows of pixels, four bytes each in the server's byte order.
hostsim::Image screenOf(const std::filesystem::path& screenFolder, hostsim::PixelRect rect) {
    const std::string file = readFile(screenFolder / "Xvfb_screen0").value_or("");
    const auto field = [&file](std::size_t index) {
        std::uint32_t value = 0;
        for (std::size_t byte = 0; byte < 4; ++byte) {
            value = value << 8 | static_cast<unsigned char>(file.at(index * 4 + byte));
        }
        return static_cast<std::size_t>(value);
    };
    const bool leastSignificantFirst = field(7) == 0;
    if (field(11) != 32 || !leastSignificantFirst) {
        throw std::runtime_error("the screen file is not in 32-bit pixels, least byte first");
    }
    const std::size_t bytesPerLine = field(12);
    const std::size_t pixels = field(0) + field(19) * 12;
    const std::size_t end = pixels + static_cast<std::size_t>(rect.y + rect.height) * bytesPerLine;
    if (rect.x < 0 || rect.y < 0 || static_cast<std::size_t>(rect.x + rect.width) > field(4) ||
        file.size() < end) {
        throw std::runtime_error("the window is not wholly on the screen");
    }
    hostsim::Image picture = hostsim::Image::filled(rect.width, rect.height, {0, 0, 0, 255});
    for (std::size_t row = 0; row < static_cast<std::size_t>(rect.height); ++row) {
        const char* from = file.data() + pixels +
                           (row + static_cast<std::size_t>(rect.y)) * bytesPerLine +
                           static_cast<std::size_t>(rect.x) * 4;
        std::uint8_t* to = picture.rgba.data() + row * static_cast<std::size_t>(rect.width) * 4;
        for (int column = 0; column < rect.width; ++column, from += 4, to += 4) {
            to[0] = static_cast<std::uint8_t>(from[2]);
            to[1] = static_cast<std::uint8_t>(from[1]);
            to[2] = static_cast<std::uint8_t>(from[0]);
        }
    }
    return picture;
}

// Several times what a window drawing every frame takes from one frame to the next, on a loaded
// machine too; a window at rest stays so however long. A rare stall lasts as long, so each rest
// is followed by a check that the next event's lines came first, with no frame before them.
constexpr std::chrono::milliseconds restStretch(500);

// A live session under the test's X server, recorded: the test drives it with xdotool and waits
// on what the recording holds.
class RecordedSession {
public:
    RecordedSession(const XServer& server, const std::filesystem::path& hostFolder,
                    const std::filesystem::path& folder, std::vector<std::string> options)
        : x(server), scratch(folder), record(folder / "session.script"),
          process(withRecord(hostFolder, record, std::move(options)), server.environment(),
                  folder / "stdout", folder / "stderr") {}

    // The record so far: the file beside the record while the session runs, the record after.
    std::string text() const {
        const std::vector<std::filesystem::path> underWay = recordingsUnderWay(record);
        return readFile(underWay.empty() ? record : underWay.front()).value_or("");
    }
    // The program has drawn `more` frames after the recording first held `line`.
    bool framesAfter(const std::string& line, std::size_t more) const {
        return previewtest::waitFor([&] {
            const std::string session = text();
            const std::size_t at = session.find(line);
            return at != std::string::npos &&
                   countOf(session.substr(at + line.size()), "sim.frame\n") >= more;
        });
    }
    // Waits for the program to come to rest: for its recording to gain nothing for a stretch,
    // within the generous bound. Gives the recording at rest. One that draws every frame never
    // rests; one at rest draws nothing until its next event, however long the stretch.
    std::optional<std::string> rested() const {
        using Clock = std::chrono::steady_clock;
        std::string last = text();
        Clock::time_point changed = Clock::now();
        const bool rests = previewtest::waitFor([&] {
            std::string now = text();
            if (now != last) {
                last = std::move(now);
                changed = Clock::now();
                return false;
            }
            return Clock::now() - changed >= restStretch;
        });
        return rests ? std::optional(last) : std::nullopt;
    }
    // The recording holds these lines in this order, the last one followed by a frame.
    bool reaches(const std::vector<std::string>& lines) const {
        return previewtest::waitFor([&] {
            const std::string session = text();
            std::size_t at = 0;
            for (const std::string& line : lines) {
                at = session.find("\n" + line + "\n", at);
                if (at == std::string::npos) {
                    return false;
                }
                at += line.size() + 1;
            }
            return session.find("sim.frame\n", at) != std::string::npos;
        });
    }
    // Moves the pointer to (x, y) of the window and waits for a frame that saw it there.
    bool pointAt(int pointX, int pointY, const char* button) const {
        xdotool(x,
                {"search", "--name", "^varnix-preview$", "mousemove", "--window", "%1",
                 std::to_string(pointX), std::to_string(pointY)},
                scratch);
        return framesAfter("sim.mouse " + std::to_string(pointX) + " " + std::to_string(pointY) +
                               " " + button + "\n",
                           1);
    }
    // Gives the window the keyboard by the pointer over it, below where the settings page lies,
    // and opens the page by F2.
    void openSettingsPage() const {
        run({"search", "--name", "^varnix-preview$", "windowfocus", "mousemove", "--window", "%1",
             "300", "560"});
        run({"key", "F2"});
        ASSERT_TRUE(framesAfter("sim.settings on\n", 2));
    }
    // Drags with the left button along the line at `pointY`: pressed at the first x, moved
    // through each later one and released at the last, each step seen by a frame.
    void drag(int pointY, const std::vector<int>& xs) const {
        ASSERT_TRUE(pointAt(xs.front(), pointY, "up"));
        run({"mousedown", "1"});
        for (const int pointX : xs) {
            ASSERT_TRUE(pointAt(pointX, pointY, "down"));
        }
        run({"mouseup", "1"});
        ASSERT_TRUE(pointAt(xs.back(), pointY, "up"));
    }
    void run(const std::vector<std::string>& arguments) const { xdotool(x, arguments, scratch); }
    std::optional<int> wait() { return process.wait(); }
    // The program's window as the server shows it now, from a server started with -fbdir
    // `screenFolder`; written to `png` as well, for a person to look at.
    hostsim::Image screen(const std::filesystem::path& screenFolder,
                          const std::filesystem::path& png) const {
        run({"search", "--name", "^varnix-preview$", "getwindowgeometry", "--shell"});
        const std::string geometry = readFile(scratch / "xdotool-out").value_or("");
        const auto number = [&geometry](const std::string& name) {
            const std::size_t at = geometry.find(name + "=");
            int value = -1;
            if (at != std::string::npos) {
                const char* start = geometry.data() + at + name.size() + 1;
                std::from_chars(start, geometry.data() + geometry.size(), value);
            }
            return value;
        };
        const hostsim::Image window =
            screenOf(screenFolder, {number("X"), number("Y"), number("WIDTH"), number("HEIGHT")});
        hostsim::writePng(png, window);
        return window;
    }

private:
    static std::vector<std::string> withRecord(const std::filesystem::path& hostFolder,
                                               const std::filesystem::path& record,
                                               std::vector<std::string> options) {
        options.insert(options.begin(), {previewPath, "--host-dir", hostFolder.string(), "--record",
                                         record.string()});
        return options;
    }

    const XServer& x;
    std::filesystem::path scratch;
    std::filesystem::path record;
    Process process;
};

void LiveWindowTest::record(const std::string& startCfg, int escapes,
                            const std::function<void(RecordedSession&)>& steps,
                            LiveRecording& session) {
    std::ofstream(host.cfgFile(), std::ios::binary) << startCfg;
    session.startCfg = startCfg;
    RecordedSession live(x, host.path(), scratch.path(), {"--size", "800x600"});
    ASSERT_TRUE(live.framesAfter("sim.load\n", 2)) << err();
    steps(live);
    // A step that failed ends the session here, as it ends the test.
    if (HasFatalFailure()) {
        return;
    }
    for (int times = 0; times < escapes; ++times) {
        live.run({"key", "Escape"});
    }
    ASSERT_EQ(0, live.wait()) << err();
    session.recorded = live.text();
    session.cfg = readFile(host.cfgFile()).value_or("");
}

// Replays the recording headless and live from the file it started from, and expects each to
// leave the file the live session left.
void expectReplaysLeave(const XServer& x, const std::filesystem::path& folder,
                        const LiveRecording& session, const std::string& size) {
    const std::filesystem::path script = folder / "replay.script";
    std::ofstream(script, std::ios::binary) << session.recorded;
    const HostFolder simHost;
    std::ofstream(simHost.cfgFile(), std::ios::binary) << session.startCfg;
    ASSERT_EQ(0, previewtest::runToEnd({simPath, "--host-dir", simHost.path().string(), "--out",
                                        (folder / "out").string(), script.string()},
                                       {}, folder / "sim-stdout", folder / "sim-stderr"))
        << readFile(folder / "sim-stderr").value_or("");
    EXPECT_EQ(session.cfg, readFile(simHost.cfgFile()).value_or("(no file)"));

    const HostFolder playedHost;
    std::ofstream(playedHost.cfgFile(), std::ios::binary) << session.startCfg;
    const std::size_t frames = countOf(session.recorded, "sim.frame\n");
    ASSERT_EQ(0, previewtest::runToEnd(
                     {previewPath, "--host-dir", playedHost.path().string(), "--size", size,
                      "--frames", std::to_string(frames + 1), script.string()},
                     x.environment(), folder / "played-stdout", folder / "played-stderr"))
        << readFile(folder / "played-stderr").value_or("");
    EXPECT_EQ(session.cfg, readFile(playedHost.cfgFile()).value_or("(no file)"));
}

TEST_F(LiveWindowTest, KeysAndTheMouseOpenTheSettingsPageDragThePositionAndRunAConsoleLine) {
    RecordedSession live(x, host.path(), scratch.path(), {"--size", "1280x720"});
    ASSERT_TRUE(live.framesAfter("sim.load\n", 2)) << err();

    // The pointer over the window gives it the keyboard, as X does without a window manager.
    live.run({"search", "--name", "^varnix-preview$", "windowfocus", "mousemove", "--window", "%1",
              "640", "600"});
    live.run({"key", "F2"});
    ASSERT_TRUE(live.framesAfter("sim.settings on\n", 2));

    // "Window position x", the page's first line: below the page's title bar (19 pixels) and
    // padding (8), half a line (19 pixels) down.
    const int dragY = 20 + 19 + 8 + 9;
    const std::string y = std::to_string(dragY);
    live.run({"search", "--name", "^varnix-preview$", "mousemove", "--window", "%1", "100", y});
    ASSERT_TRUE(live.framesAfter("sim.mouse 100 " + y + " up\n", 2));
    live.run({"mousedown", "1"});
    ASSERT_TRUE(live.framesAfter("sim.mouse 100 " + y + " down\n", 2));
    live.run({"search", "--name", "^varnix-preview$", "mousemove", "--window", "%1", "400", y});
    ASSERT_TRUE(live.framesAfter("sim.mouse 400 " + y + " down\n", 2));
    live.run({"mouseup", "1"});
    ASSERT_TRUE(live.framesAfter("sim.mouse 400 " + y + " up\n", 2));

    live.run({"key", "F6"});
    // The server delivers events in order, so a frame that saw this later move came after F6,
    // and the next frame has the console line focused.
    live.run({"search", "--name", "^varnix-preview$", "mousemove", "--window", "%1", "650", "600"});
    ASSERT_TRUE(live.framesAfter("sim.mouse 650 600 up\n", 2));
    live.run({"type", "varnixScale 2"});
    live.run({"key", "Return"});
    ASSERT_TRUE(live.framesAfter("\nvarnixScale 2\n", 1)) << live.text();
    // The first Esc closes the console, the second the settings page, the third quits.
    for (int times = 0; times < 3; ++times) {
        live.run({"key", "Escape"});
    }
    ASSERT_EQ(0, live.wait()) << err();

    const std::string text = live.text();
    EXPECT_THAT(text, ::testing::Not(HasSubstr("sim.unload")));
    // The letters typed into the console line never moved the stick.
    EXPECT_EQ(1U, countOf(text, "sim.input ")) << text;

    const std::string cfg = readFile(host.cfgFile()).value_or("");
    EXPECT_THAT(cfg, HasSubstr("varnixScale \"2\"\n"));
    const float movedX = savedFloat(cfg, "varnixWinXPos");
    EXPECT_GT(movedX, 200 + 100) << cfg;

    // A second start shows the overlay where it was left: at twice the size on 720 pixels, a
    // box of half side 72 around the new place.
    ASSERT_EQ(0, previewtest::runToEnd({previewPath, "--host-dir", host.path().string(), "--size",
                                        "1280x720", "--frames", "3", "--screenshot",
                                        "3:" + file("again.png").string()},
                                       x.environment(), file("stdout2"), file("stderr2")))
        << readFile(file("stderr2")).value_or("");
    const hostsim::Image again = hostsim::readPng(file("again.png"));
    const int newX = static_cast<int>(std::lround(movedX));
    EXPECT_TRUE(bright(again.pixel(newX, 400))) << "no dot at the saved place";
    EXPECT_TRUE(reddish(again.pixel(newX - 50, 350))) << again.pixel(newX - 50, 350);
    EXPECT_EQ((hostsim::Rgba{40, 40, 40, 255}), again.pixel(150, 350));
}

TEST_F(LiveWindowTest, ASettingsPageDragRecordedLiveLeavesTheSameFileReplayedHeadlessAndLive) {
    const auto steps = [](RecordedSession& live) {
        ASSERT_NO_FATAL_FAILURE(live.openSettingsPage());
        // "Scale", the page's third line: two lines of 19 pixels and 4 of spacing below the
        // first, which is half a line under the page's title bar (19) and padding (8).
        const int scaleY = 20 + 19 + 8 + 9 + 2 * 23;
        ASSERT_NO_FATAL_FAILURE(live.drag(scaleY, {100, 104, 110, 118}));
    };
    LiveRecording session;
    // The first Esc closes the settings page, the second quits.
    ASSERT_NO_FATAL_FAILURE(record(unscaledCfg, 2, steps, session));
    ASSERT_GT(savedFloat(session.cfg, "varnixScale"), 1.5F) << session.cfg << session.recorded;
    // The recording replayed headless and live, each from the same start.
    expectReplaysLeave(x, scratch.path(), session, "800x600");
}

TEST_F(LiveWindowTest, AValueTypedIntoTheSettingsPageIsRecordedAndReplaysToTheSameFile) {
    const auto steps = [](RecordedSession& live) {
        ASSERT_NO_FATAL_FAILURE(live.openSettingsPage());
        // "Window position x", the page's first line, Ctrl+clicked.
        const int dragY = 20 + 19 + 8 + 9;
        ASSERT_TRUE(live.pointAt(100, dragY, "up"));
        live.run({"keydown", "ctrl"});
        ASSERT_TRUE(live.framesAfter("sim.key ctrl down\n", 1)) << live.text();
        live.run({"click", "1"});
        ASSERT_TRUE(live.pointAt(100, dragY, "down"));
        ASSERT_TRUE(live.framesAfter("sim.mouse 100 " + std::to_string(dragY) + " up\n", 2));
        live.run({"keyup", "ctrl"});
        ASSERT_TRUE(live.framesAfter("sim.key ctrl up\n", 2)) << live.text();
        live.run({"type", "150"});
        live.run({"key", "Return"});
        ASSERT_TRUE(live.framesAfter("sim.key enter up\n", 2)) << live.text();
    };
    LiveRecording session;
    ASSERT_NO_FATAL_FAILURE(record(unscaledCfg, 2, steps, session));
    const std::string& recorded = session.recorded;
    EXPECT_THAT(session.cfg, HasSubstr("varnixWinXPos \"150\"\n")) << recorded;
    EXPECT_EQ(1U, countOf(recorded, "sim.text 1\n")) << recorded;
    EXPECT_EQ(1U, countOf(recorded, "sim.text 5\n")) << recorded;
    EXPECT_EQ(1U, countOf(recorded, "sim.text 0\n")) << recorded;
    // Keys typed nowhere in the page are not the page's: Escape closed it and quit the session.
    EXPECT_THAT(recorded, ::testing::Not(HasSubstr("sim.key escape"))) << recorded;
    expectReplaysLeave(x, scratch.path(), session, "800x600");
}

TEST_F(LiveWindowTest,
       TheGameWindowUnloadsAndLoadsThePluginAndTheConsoleRunsSimulatorCommandsAndReadsVariables) {
    const auto steps = [this](RecordedSession& live) {
        live.run({"search", "--name", "^varnix-preview$", "windowfocus"});
        // The Game window's plugin button: first on the line below the threshold, 340 pixels
        // from the window's right edge, less its margin of 10 and padding of 8.
        const int buttonX = 800 - 10 - 340 + 8 + 15;
        const int buttonY = 119;
        ASSERT_TRUE(live.pointAt(buttonX, buttonY, "up"));
        live.run({"click", "1"});
        ASSERT_TRUE(live.reaches({"sim.unload"})) << live.text();
        // The plugin saved its eleven lines as it was unloaded.
        const std::string saved = readFile(host.cfgFile()).value_or("");
        EXPECT_THAT(saved, ::testing::StartsWith(seededCfg));
        EXPECT_EQ(11U, countOf(saved, "\n")) << saved;
        live.run({"click", "1"});
        ASSERT_TRUE(live.reaches({"sim.unload", "sim.load"})) << live.text();

        live.run({"key", "F6"});
        // A later move: a frame that saw it came after F6, and the next has the line focused.
        ASSERT_TRUE(live.pointAt(300, 560, "up"));
        live.run({"type", "sim.print varnixScale"});
        live.run({"key", "Return"});
        ASSERT_TRUE(live.reaches({"sim.load", "sim.print varnixScale"})) << live.text();
        // A line of only a variable's name reads it.
        live.run({"type", "varnixScale 2.5"});
        live.run({"key", "Return"});
        live.run({"type", "varnixScale"});
        live.run({"key", "Return"});
        ASSERT_TRUE(live.reaches({"sim.print varnixScale", "varnixScale 2.5", "varnixScale"}))
            << live.text();
        live.run({"type", "sim.bogus 1"});
        live.run({"key", "Return"});
        ASSERT_TRUE(previewtest::waitFor([&] { return !err().empty(); }));
    };
    LiveRecording session;
    ASSERT_NO_FATAL_FAILURE(record(seededCfg, 2, steps, session));
    const std::string& recorded = session.recorded;
    EXPECT_THAT(out(), HasSubstr("\nvarnixScale \"3\"\nvarnixScale \"2.5\"\n"));
    EXPECT_EQ("varnix-preview: unknown command \"sim.bogus\"\n", err());
    // A command that failed is left out, so that the recording replays.
    EXPECT_THAT(recorded, ::testing::Not(HasSubstr("sim.bogus")));

    const std::filesystem::path script = write("replay.script", recorded);
    const HostFolder simHost;
    std::ofstream(simHost.cfgFile(), std::ios::binary) << seededCfg;
    ASSERT_EQ(
        0, previewtest::runToEnd({simPath, "--host-dir", simHost.path().string(), script.string()},
                                 {}, file("sim-stdout"), file("sim-stderr")))
        << readFile(file("sim-stderr")).value_or("");
    EXPECT_THAT(readFile(file("sim-stdout")).value_or(""),
                HasSubstr("varnixScale \"3\"\nvarnixScale \"2.5\"\n"));
}

TEST_F(LiveWindowTest, ARecordingThatPressedUnloadAndLoadReplaysLiveWithoutPressingThemTwice) {
    const auto steps = [](RecordedSession& live) {
        live.run({"search", "--name", "^varnix-preview$", "windowfocus"});
        // The Game window's plugin button, as in the test above.
        const int buttonX = 800 - 10 - 340 + 8 + 15;
        ASSERT_TRUE(live.pointAt(buttonX, 119, "up"));
        live.run({"click", "1"});
        ASSERT_TRUE(live.reaches({"sim.unload"})) << live.text();
        live.run({"click", "1"});
        ASSERT_TRUE(live.reaches({"sim.unload", "sim.load"})) << live.text();
        live.run({"key", "F2"});
        ASSERT_TRUE(live.framesAfter("sim.settings on\n", 2));
        // "Window position x" dragged by 200 pixels.
        const int dragY = 20 + 19 + 8 + 9;
        ASSERT_NO_FATAL_FAILURE(live.drag(dragY, {100, 300}));
    };
    LiveRecording session;
    ASSERT_NO_FATAL_FAILURE(record(seededCfg, 2, steps, session));
    EXPECT_GT(savedFloat(session.cfg, "varnixWinXPos"), 300) << session.cfg << session.recorded;
    expectReplaysLeave(x, scratch.path(), session, "800x600");
}

TEST_F(LiveWindowTest, AScriptsDisplayIsThePluginsDisplayInAWindowOfAnotherSize) {
    // "Window position x" dragged 1200 pixels right on a 1920x1080 display: past where an
    // 800-pixel display would hold the overlay.
    const std::filesystem::path script = write("wide.script", "sim.display 1920 1080\n"
                                                              "sim.load\n"
                                                              "varnixWinXPos 200\n"
                                                              "sim.settings on\n"
                                                              "sim.frame\n"
                                                              "sim.frame\n"
                                                              "sim.mouse 100 56\n"
                                                              "sim.frame\n"
                                                              "sim.mouse 100 56 down\n"
                                                              "sim.frame\n"
                                                              "sim.mouse 700 56 down\n"
                                                              "sim.frame\n"
                                                              "sim.mouse 1300 56 down\n"
                                                              "sim.frame\n"
                                                              "sim.mouse 1300 56 up\n"
                                                              "sim.frame\n"
                                                              "sim.print varnixWinXPos\n");
    ASSERT_EQ(0,
              previewtest::runToEnd({simPath, "--host-dir", host.path().string(), script.string()},
                                    {}, file("sim-stdout"), file("sim-stderr")))
        << readFile(file("sim-stderr")).value_or("");
    const std::string simCfg = readFile(host.cfgFile()).value_or("(no file)");
    EXPECT_GT(savedFloat(simCfg, "varnixWinXPos"), 1000) << simCfg;

    std::ofstream(host.cfgFile(), std::ios::binary | std::ios::trunc) << seededCfg;
    EXPECT_EQ(0, preview({"--size", "800x600", "--frames", "8", "--screenshot",
                          "7:" + file("wide.png").string(), script.string()},
                         x.environment()))
        << err();
    EXPECT_EQ(simCfg, readFile(host.cfgFile()).value_or("(no file)"));
    // The 1920x1080 display fits the 800x600 window at its bottom, 800x450: the settings page,
    // 620 x 480 pixels at (20, 20), lies at x 8 to 267 and y 158 to 358.
    const hostsim::Image wide = hostsim::readPng(file("wide.png"));
    ASSERT_EQ(800, wide.width);
    const hostsim::Rgba backdrop{40, 40, 40, 255};
    EXPECT_NE(backdrop, wide.pixel(250, 300));
    EXPECT_EQ(backdrop, wide.pixel(290, 300));
    EXPECT_EQ(backdrop, wide.pixel(250, 140));
}

TEST_F(LiveWindowTest, TheConsoleLineKeepsTheKeyboardWhateverWindowAppears) {
    struct Appearing {
        const char* what;
        std::vector<std::vector<std::string>> steps; // xdotool runs, none waited for
    };
    const auto entered = [](const char* line) {
        return std::vector<std::vector<std::string>>{{"type", line}, {"key", "Return"}};
    };
    const auto join = [](std::vector<std::vector<std::string>> first,
                         const std::vector<std::vector<std::string>>& then) {
        first.insert(first.end(), then.begin(), then.end());
        return first;
    };
    const Appearing cases[] = {
        {"the settings page, from the console", entered("sim.settings on")},
        {"the settings page, from F2", join(entered("sim.settings off"), {{"key", "F2"}})},
        {"the plugin's window, loaded", join(entered("sim.unload"), entered("sim.load"))},
        {"the plugin's window, back in a match",
         join(entered("sim.match ended"), entered("sim.match offline"))},
        {"the help", {{"key", "F1"}}},
    };
    RecordedSession live(x, host.path(), scratch.path(), {"--size", "800x600"});
    ASSERT_TRUE(live.framesAfter("sim.load\n", 2)) << err();
    live.run({"search", "--name", "^varnix-preview$", "windowfocus", "mousemove", "--window", "%1",
              "300", "560"});
    // Typed at once after F6: the line takes what comes before it has the keyboard too.
    live.run({"key", "F6"});
    int scale = 2;
    for (const Appearing& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::vector<std::string>& step : c.steps) {
            live.run(step);
        }
        // A line of W, A, S, D, Q and E, which would move the stick if typed elsewhere.
        const std::string line = "varnixScale " + std::to_string(++scale) + "; wasdqe";
        live.run({"type", line});
        live.run({"key", "Return"});
        ASSERT_TRUE(live.reaches({line})) << live.text();
    }
    // The console, the help, then the settings page the last case showed, close; the fourth
    // quits.
    for (int times = 0; times < 4; ++times) {
        live.run({"key", "Escape"});
    }
    ASSERT_EQ(0, live.wait()) << err();
    const std::string recorded = live.text();
    EXPECT_EQ(1U, countOf(recorded, "sim.input ")) << recorded;
    EXPECT_THAT(readFile(host.cfgFile()).value_or(""),
                HasSubstr("varnixScale \"" + std::to_string(scale) + "\"\n"));
}

TEST_F(LiveWindowTest, F3HidesAndShowsTheGameWindow) {
    RecordedSession live(x, host.path(), scratch.path(), {"--size", "800x600"});
    ASSERT_TRUE(live.framesAfter("sim.load\n", 2)) << err();
    live.run({"search", "--name", "^varnix-preview$", "windowfocus"});
    live.run({"key", "F3"});
    // The Game window's Unload button, as in the tests above: hidden, a click there is nobody's.
    const int buttonX = 800 - 10 - 340 + 8 + 15;
    ASSERT_TRUE(live.pointAt(buttonX, 119, "up"));
    live.run({"click", "1"});
    ASSERT_TRUE(live.pointAt(buttonX, 119, "down"));
    ASSERT_TRUE(live.pointAt(buttonX + 1, 119, "up"));
    EXPECT_THAT(live.text(), ::testing::Not(HasSubstr("sim.unload")));
    live.run({"key", "F3"});
    ASSERT_TRUE(live.pointAt(buttonX, 119, "up"));
    live.run({"click", "1"});
    ASSERT_TRUE(live.reaches({"sim.unload"})) << live.text();
    live.run({"key", "Escape"});
    ASSERT_EQ(0, live.wait()) << err();
}

TEST_F(LiveWindowTest, EscClosesTheConsoleTheHelpAPopupAndTheSettingsPageFirstAndQuitsOnlyThen) {
    RecordedSession live(x, host.path(), scratch.path(), {"--size", "800x600"});
    ASSERT_TRUE(live.framesAfter("sim.load\n", 2)) << err();
    live.run({"search", "--name", "^varnix-preview$", "windowfocus"});
    live.run({"key", "F2"});
    live.run({"key", "F1"});
    live.run({"key", "F6"});
    // The Game window's Match list, its first line, opened last: a window that appears closes
    // a popup. Its arrow, right of the settings page, which ends 640 pixels in.
    const int listX = 800 - 10 - 340 + 8 + 200;
    ASSERT_TRUE(live.pointAt(listX, 20 + 19 + 8 + 2, "up"));
    live.run({"click", "1"});
    // One Esc for each: the console, the help, the list, the page; the session goes on through
    // them.
    for (const int pointX : {301, 302, 303, 304}) {
        live.run({"key", "Escape"});
        ASSERT_TRUE(live.pointAt(pointX, 560, "up")) << "the session ended";
    }
    EXPECT_TRUE(live.reaches({"sim.settings on", "sim.settings off"})) << live.text();
    // Nothing open: W moves the stick, as the console no longer has the keyboard.
    live.run({"keydown", "w"});
    ASSERT_TRUE(live.framesAfter("sim.input 0 1 0\n", 1)) << live.text();
    live.run({"keyup", "w"});
    live.run({"key", "Escape"});
    EXPECT_EQ(0, live.wait()) << err();
}

// Runs varnix-preview in `folder` as a shell does, with standard input from `input` there.
int previewFromInput(const XServer& x, const std::filesystem::path& folder,
                     const std::string& input, const std::vector<std::string>& options) {
    std::vector<std::string> argv{"/bin/sh", "-c", "cd \"$0\" && exec \"$@\" < " + input,
                                  folder.string(), previewPath};
    argv.insert(argv.end(), options.begin(), options.end());
    return previewtest::runToEnd(argv, x.environment(), folder / "stdout", folder / "stderr");
}

TEST_F(LiveWindowTest, ARecordRefusesAnExistingFileAndThePlayedScriptAndReplacesOnlyAtItsEnd) {
    // A recording such as a player keeps, and the same file by a second name.
    const std::filesystem::path kept = file("session.script");
    ASSERT_EQ(0, preview({"--size", "400x300", "--frames", "3", "--record", kept.string()},
                         x.environment()))
        << err();
    const std::string recorded = readFile(kept).value_or("");
    ASSERT_THAT(recorded, HasSubstr("sim.display 400 300\n"));
    std::filesystem::create_hard_link(kept, file("second-name.script"));

    const std::string playing = " is the script being played (" + kept.string() + ")";
    const struct {
        const char* what;
        std::vector<std::string> options;
        std::string message;
    } refused[] = {
        {"a file that exists",
         {"--record", kept.string()},
         "varnix-preview: --record " + kept.string() +
             ": the file exists; --force overwrites it\n"},
        {"the script played", {"--record", kept.string(), kept.string()}, playing},
        {"the script played, forced",
         {"--force", "--record", kept.string(), kept.string()},
         playing},
        {"the script played, by another spelling",
         {"--force", "--record", (scratch.path() / "." / "session.script").string(), kept.string()},
         playing},
        {"the script played, by its second name",
         {"--force", "--record", file("second-name.script").string(), kept.string()},
         playing},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--size", "400x300", "--frames", "3"});
        EXPECT_EQ(2, preview(options, x.environment()));
        EXPECT_THAT(err(), HasSubstr(c.message));
        EXPECT_EQ(recorded, readFile(kept).value_or("(no file)"));
    }
    // The script read from standard input, which is that file.
    EXPECT_EQ(2, previewFromInput(x, scratch.path(), "session.script",
                                  {"--host-dir", host.path().string(), "--force", "--record",
                                   "session.script", "--frames", "3", "-"}));
    EXPECT_THAT(err(), HasSubstr("--record session.script is the script being played (read from "
                                 "standard input)"));
    EXPECT_EQ(recorded, readFile(kept).value_or("(no file)"));

    // Killed while it records over the file, a session leaves the file as it was and what it
    // recorded beside it.
    {
        RecordedSession live(x, host.path(), scratch.path(), {"--force", "--size", "500x300"});
        ASSERT_TRUE(live.framesAfter("sim.display 500 300\n", 2)) << err();
        EXPECT_EQ(recorded, readFile(kept).value_or("(no file)"));
    }
    const std::vector<std::filesystem::path> left = recordingsUnderWay(kept);
    ASSERT_EQ(1U, left.size());
    EXPECT_THAT(readFile(left[0]).value_or(""), HasSubstr("sim.display 500 300\n"));
    std::filesystem::remove(left[0]);

    // Ended as a player ends it, the session is the file, and nothing is left beside it.
    std::string replaced;
    {
        RecordedSession live(x, host.path(), scratch.path(), {"--force", "--size", "600x300"});
        ASSERT_TRUE(live.framesAfter("sim.display 600 300\n", 2)) << err();
        live.run({"search", "--name", "^varnix-preview$", "windowfocus"});
        live.run({"key", "Escape"});
        ASSERT_EQ(0, live.wait()) << err();
        replaced = readFile(kept).value_or("");
    }
    EXPECT_THAT(replaced, HasSubstr("sim.display 600 300\n"));
    EXPECT_THAT(recordingsUnderWay(kept), ::testing::IsEmpty());
    // The file's second name keeps the recording it named.
    EXPECT_EQ(recorded, readFile(file("second-name.script")).value_or("(no file)"));

    // A session that fails leaves the file as it was, and nothing beside it.
    EXPECT_EQ(1, preview({"--force", "--record", kept.string(), "--plugin",
                          "/nonexistent/varnix.so", "--frames", "3"},
                         x.environment()));
    EXPECT_THAT(err(), HasSubstr("/nonexistent/varnix.so"));
    EXPECT_EQ(replaced, readFile(kept).value_or("(no file)"));
    EXPECT_THAT(recordingsUnderWay(kept), ::testing::IsEmpty());
}

// The pixels of `rect` that differ between two pictures of one size.
int differingPixels(const hostsim::Image& a, const hostsim::Image& b, hostsim::PixelRect rect) {
    int differing = 0;
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        for (int x = rect.x; x < rect.x + rect.width; ++x) {
            differing += a.pixel(x, y) == b.pixel(x, y) ? 0 : 1;
        }
    }
    return differing;
}

TEST_F(LiveWindowTest, ASessionFromAStoredFileReplaysInAFreshHostFolderToItsFileAndItsPixels) {
    // Settings away from the defaults: the overlay, larger and orange, right of the page.
    std::ofstream(host.cfgFile(), std::ios::binary | std::ios::trunc)
        << "varnixWinXPos \"800\"\n"
           "varnixWinYPos \"250\"\n"
           "varnixScale \"2\"\n"
           "varnixStickBorderColor \"(1, 0.5, 0, 1)\"\n";
    const std::filesystem::path liveOut = file("live-out");
    std::string recorded;
    std::string liveCfg;
    {
        RecordedSession live(x, host.path(), scratch.path(),
                             {"--size", "1280x720", "--out", liveOut.string()});
        ASSERT_TRUE(live.framesAfter("sim.load\n", 2)) << err();
        live.run({"search", "--name", "^varnix-preview$", "windowfocus", "mousemove", "--window",
                  "%1", "300", "600"});
        live.run({"key", "F2"});
        ASSERT_TRUE(live.framesAfter("sim.settings on\n", 2));
        // The page's "Stick border color" swatch opens its colour picker, which Esc closes.
        ASSERT_TRUE(live.pointAt(37, 257, "up"));
        live.run({"click", "1"});
        ASSERT_TRUE(live.reaches({"sim.mouse 37 257 down", "sim.mouse 37 257 up"})) << live.text();
        live.run({"key", "Escape"});
        // The console's picture of a later frame; the console itself lies below y 510.
        live.run({"key", "F6"});
        ASSERT_TRUE(live.pointAt(300, 601, "up"));
        live.run({"type", "sim.frame live"});
        live.run({"key", "Return"});
        ASSERT_TRUE(previewtest::waitFor([&] {
            return std::filesystem::exists(liveOut / "live.png");
        })) << err();
        // The console, the settings page, then the session.
        live.run({"key", "Escape"});
        live.run({"key", "Escape"});
        live.run({"key", "Escape"});
        ASSERT_EQ(0, live.wait()) << err();
        recorded = live.text();
        liveCfg = readFile(host.cfgFile()).value_or("");
    }
    EXPECT_THAT(recorded, HasSubstr("sim.load\nvarnixWinXPos \"800\"\nvarnixWinYPos \"250\"\n"));
    // The press that closed the picker; a loaded machine may take its release in the same frame.
    EXPECT_THAT(recorded, HasSubstr("\nsim.key escape down\n"));

    const HostFolder fresh;
    const std::filesystem::path replay = write("replay.script", recorded);
    ASSERT_EQ(0, previewtest::runToEnd({simPath, "--host-dir", fresh.path().string(), "--out",
                                        file("sim-out").string(), replay.string()},
                                       {}, file("sim-stdout"), file("sim-stderr")))
        << readFile(file("sim-stderr")).value_or("");
    EXPECT_EQ(liveCfg, readFile(fresh.cfgFile()).value_or("(no file)"));

    const hostsim::Image live = hostsim::readPng(liveOut / "live.png");
    const hostsim::Image replayed = hostsim::readPng(file("sim-out") / "live.png");
    ASSERT_EQ(live.width, replayed.width);
    ASSERT_EQ(live.height, replayed.height);
    // The page below its title bar, whose shade says which window has the keyboard (the
    // console's, live), and above its resize grip, whose edge the two renderers shade a level
    // apart; the overlay; left of the Game window and above the console.
    EXPECT_EQ(0, differingPixels(live, replayed, {0, 40, 920, 440}));
    // The picker is closed: where it opened, below its swatch, is the page's own background.
    EXPECT_EQ(live.pixel(600, 400), live.pixel(120, 400));
    // The overlay's box in its stored colour, where its stored place and size put it: at twice
    // the size on 720 lines, a half side of 72 around (800, 250).
    bool orangeBorder = false;
    for (int x0 = 800 - 72 - 2; x0 <= 800 - 72 + 2; ++x0) {
        const hostsim::Rgba pixel = live.pixel(x0, 250);
        orangeBorder = orangeBorder || (pixel.r > pixel.b + 100 && pixel.g > pixel.b + 40);
    }
    EXPECT_TRUE(orangeBorder) << "no orange border left of (800, 250)";
}

TEST_F(LiveWindowTest, AScriptFromStandardInputWritesItsFramesWhereOutSays) {
    write("frames.script", "sim.display 640 360\nsim.load\nsim.frame\nsim.frame shown\n");
    EXPECT_EQ(0, previewFromInput(x, scratch.path(), "frames.script",
                                  {"--host-dir", host.path().string(), "--size", "640x360",
                                   "--frames", "3", "--out", "frames", "-"}))
        << err();
    EXPECT_THAT(out(), HasSubstr("wrote frames/shown.png\n"));
    EXPECT_EQ(640, hostsim::readPng(file("frames") / "shown.png").width);
    EXPECT_FALSE(std::filesystem::exists(file("varnix-out")));
}

TEST_F(LiveWindowTest, AScaledScriptDisplayLeavesTheHostsWindowsAtTheirOwnSize) {
    const std::filesystem::path script = write("wide.script", "sim.display 1920 1080\n"
                                                              "sim.load\n"
                                                              "sim.settings on\n"
                                                              "sim.frame\nsim.frame\nsim.frame\n"
                                                              "sim.frame\nsim.frame\nsim.frame\n");
    const struct {
        int width, height;
        const char* picture;
    } windows[] = {{960, 540, "half.png"}, {1280, 720, "two-thirds.png"}};
    for (const auto& window : windows) {
        SCOPED_TRACE(window.picture);
        ASSERT_EQ(0, preview({"--size",
                              std::to_string(window.width) + "x" + std::to_string(window.height),
                              "--frames", "3", "--screenshot", "3:" + file(window.picture).string(),
                              script.string()},
                             x.environment()))
            << err();
    }
    const hostsim::Image half = hostsim::readPng(file("half.png"));
    const hostsim::Image twoThirds = hostsim::readPng(file("two-thirds.png"));
    // The plugin's display fits each window: the settings page's right edge, 640 pixels of
    // 1920, lies at 320 and at 427.
    const hostsim::Rgba backdrop{40, 40, 40, 255};
    EXPECT_NE(backdrop, half.pixel(315, 100));
    EXPECT_EQ(backdrop, half.pixel(325, 100));
    EXPECT_NE(backdrop, twoThirds.pixel(422, 100));
    EXPECT_EQ(backdrop, twoThirds.pixel(432, 100));
    // The Game window, at the windows' top right, is the same pixels in both.
    const hostsim::Image gameHalf = hostsim::crop(half, {960 - 350, 0, 350, 440});
    const hostsim::Image gameTwoThirds = hostsim::crop(twoThirds, {1280 - 350, 0, 350, 440});
    EXPECT_EQ(0, differingPixels(gameHalf, gameTwoThirds, {0, 0, 350, 440}));
    EXPECT_NE(backdrop, gameHalf.pixel(175, 100)) << "no Game window";
}

// Whether the recording went on from `rest`, the program at rest, with `line`: no frame was drawn
// before the event the line records, however long the program was at rest.
::testing::AssertionResult wentOnWith(const std::string& recorded, const std::string& rest,
                                      const std::string& line) {
    if (!recorded.starts_with(rest)) {
        return ::testing::AssertionFailure() << "the recording at rest was not kept:\n" << recorded;
    }
    const std::string after = recorded.substr(rest.size());
    if (!after.starts_with(line)) {
        return ::testing::AssertionFailure() << "drawn at rest before " << line << after;
    }
    return ::testing::AssertionSuccess();
}

TEST_F(LiveWindowTest, WhileNothingChangesNoFrameIsDrawnAndEachChangeGetsAFewFrames) {
    // At as many frames a second as the machine draws, a window drawing every frame never rests.
    RecordedSession live(x, host.path(), scratch.path(), {"--size", "800x600", "--fps", "1000"});
    ASSERT_TRUE(live.framesAfter("sim.load\n", 3)) << err();
    for (const int moveX : {100, 120, 140, 160}) {
        const std::optional<std::string> rest = live.rested();
        ASSERT_TRUE(rest) << "frames while nothing changed\n" << live.text();
        // Meanwhile: what is recorded so far is written through and replays as it is.
        const std::filesystem::path part = write("part.script", *rest);
        ASSERT_EQ(0, previewtest::runToEnd(
                         {simPath, "--host-dir", scratch.path().string(), part.string()}, {},
                         file("sim-stdout"), file("sim-stderr")))
            << readFile(file("sim-stderr")).value_or("");
        // No frame all that while; then the frame that shows the move, and two more for Dear
        // ImGui's hover.
        const std::string moved = "sim.mouse " + std::to_string(moveX) + " 500 up\n";
        ASSERT_TRUE(live.pointAt(moveX, 500, "up"));
        EXPECT_TRUE(wentOnWith(live.text(), *rest, moved));
        ASSERT_TRUE(live.framesAfter(moved, 3));
    }
    ASSERT_TRUE(live.rested()) << "frames while nothing changed\n" << live.text();
    live.run({"key", "Escape"});
    ASSERT_EQ(0, live.wait()) << err();
}

TEST_F(LiveWindowTest, APadFileThatHasEndedDrawsNoFrames) {
    const std::filesystem::path pad = write("short.pad", "1 0 0\n3 1 0\n5 0 0\n");
    RecordedSession live(x, host.path(), scratch.path(),
                         {"--size", "800x600", "--fps", "1000", "--virtual-pad", pad.string()});
    // The file's steps to its last at frame 5, then rest, which a pad that draws every frame
    // after its end at a thousand frames a second never comes to.
    ASSERT_TRUE(live.reaches({"sim.input 1 0 0", "sim.input 0 0 0"})) << err();
    const std::optional<std::string> rest = live.rested();
    ASSERT_TRUE(rest) << "frames after the pad file's end\n" << live.text();
    // At rest, not stuck: the next event draws, and the first frame since the rest shows it.
    ASSERT_TRUE(live.pointAt(100, 500, "up"));
    EXPECT_TRUE(wentOnWith(live.text(), *rest, "sim.mouse 100 500 up\n"));
    live.run({"key", "Escape"});
    ASSERT_EQ(0, live.wait()) << err();
}

TEST_F(LiveWindowTest, AHeldKeysRepeatsDrawNoFrames) {
    RecordedSession live(x, host.path(), scratch.path(), {"--size", "800x600", "--fps", "1000"});
    ASSERT_TRUE(live.framesAfter("sim.load\n", 3)) << err();
    live.run({"search", "--name", "^varnix-preview$", "windowfocus", "mousemove", "--window", "%1",
              "300", "300"});
    live.run({"keydown", "w"});
    ASSERT_TRUE(live.reaches({"sim.input 0 1 0"})) << live.text();
    // The press's frames, then rest: the server repeats the key once its delay has passed.
    const std::optional<std::string> held = live.rested();
    ASSERT_TRUE(held) << "frames while the key was held\n" << live.text();
    // Held for a second more, the key repeats, and no repeat draws a frame; the release does.
    live.run({"sleep", "1", "keyup", "w"});
    ASSERT_TRUE(live.reaches({"sim.input 0 1 0", "sim.input 0 0 0"})) << live.text();
    EXPECT_TRUE(wentOnWith(live.text(), *held, "sim.input 0 0 0\n"));
    live.run({"key", "Escape"});
    ASSERT_EQ(0, live.wait()) << err();
}

TEST_F(LiveWindowTest, AScreenshotOfAFrameTheSessionNeverReachedFailsNamingItAndKeepsTheSettings) {
    const std::string never = "100000:" + file("never.png").string();
    RecordedSession live(x, host.path(), scratch.path(), {"--screenshot", never});
    ASSERT_TRUE(live.framesAfter("sim.load\n", 2)) << err();
    live.run({"search", "--name", "^varnix-preview$", "windowfocus"});
    live.run({"key", "Escape"});
    ASSERT_EQ(1, live.wait()) << err();
    EXPECT_THAT(err(), ::testing::MatchesRegex("varnix-preview: --screenshot " + never +
                                               " was never taken: the session ended after "
                                               "frame [0-9]+\n"));
    EXPECT_FALSE(std::filesystem::exists(file("never.png")));
    EXPECT_THAT(readFile(host.cfgFile()).value_or(""), ::testing::StartsWith(seededCfg));
}

TEST_F(LiveWindowTest, WithoutASizeTheWindowIsTheLargest16To9OnTheDesktop) {
    // The tests' X server is 1600 x 900, all of it usable without a window manager.
    ASSERT_EQ(0, preview({"--frames", "2", "--screenshot", "2:" + file("2.png").string()},
                         x.environment()))
        << err();
    const hostsim::Image frame = hostsim::readPng(file("2.png"));
    EXPECT_EQ(1600, frame.width);
    EXPECT_EQ(900, frame.height);
}

TEST_F(LiveWindowTest, AnOverlayNotWhollyInTheWindowIsCentredFromTheGameWindow) {
    // At the default scale on 600 lines the stick box's half side is 30 pixels.
    for (const char* place : {"varnixWinXPos \"2000\"\nvarnixWinYPos \"300\"\n",
                              "varnixWinXPos \"400\"\nvarnixWinYPos \"580\"\n"}) {
        SCOPED_TRACE(place);
        std::ofstream(host.cfgFile(), std::ios::binary | std::ios::trunc) << place;
        std::filesystem::remove(file("session.script"));
        RecordedSession live(x, host.path(), scratch.path(), {"--size", "800x600"});
        ASSERT_TRUE(live.framesAfter("sim.load\n", 2)) << err();
        live.run({"search", "--name", "^varnix-preview$", "windowfocus"});
        // "Centre the overlay": first on the line below the plugin's.
        ASSERT_TRUE(live.pointAt(800 - 10 - 340 + 8 + 40, 119 + 23, "up"));
        live.run({"click", "1"});
        ASSERT_TRUE(live.reaches({"varnixWinXPos 400; varnixWinYPos 300"})) << live.text();
        live.run({"key", "Escape"});
        ASSERT_EQ(0, live.wait()) << err();
        EXPECT_THAT(readFile(host.cfgFile()).value_or(""),
                    ::testing::StartsWith("varnixWinXPos \"400\"\nvarnixWinYPos \"300\"\n"));
    }
}

TEST_F(LiveWindowTest, TheGameWindowListsTheControllersAndTheOneChosenDrivesTheStick) {
    const std::filesystem::path pad = write("pad", "1 0.5 -0.5\n");
    RecordedSession live(x, host.path(), scratch.path(),
                         {"--size", "800x600", "--virtual-pad", pad.string()});
    ASSERT_TRUE(live.framesAfter("sim.input 0.50001526 0.50001526 0\n", 2)) << err();
    live.run({"search", "--name", "^varnix-preview$", "windowfocus"});
    // The "Controller" list: below the plugin's line, a separator and the input's line.
    const int listX = 800 - 10 - 340 + 8 + 60;
    const int listY = 163;
    ASSERT_TRUE(live.pointAt(listX, listY, "up"));
    live.run({"click", "1"});
    // Its first entry opens just below it.
    ASSERT_TRUE(live.pointAt(listX, listY + 21, "up"));
    live.run({"click", "1"});
    ASSERT_TRUE(previewtest::waitFor([&] {
        return out().find("controller chosen: Virtual Controller\n") != std::string::npos;
    })) << out();
    live.run({"key", "Escape"});
    ASSERT_EQ(0, live.wait()) << err();
    // The chosen controller goes on driving the stick.
    EXPECT_THAT(live.text(), ::testing::Not(HasSubstr("sim.input 0 0 0")));
}

// The centre of the Game window's stick pad: where its dot, in the style's "plot lines hovered"
// colour, is drawn for a centred stick.
std::optional<std::pair<int, int>> padCentre(const hostsim::Image& image) {
    long sumX = 0;
    long sumY = 0;
    long count = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = image.width / 2; x < image.width; ++x) {
            const hostsim::Rgba p = image.pixel(x, y);
            if (p.r > 240 && p.g > 90 && p.g < 130 && p.b > 70 && p.b < 110) {
                sumX += x;
                sumY += y;
                ++count;
            }
        }
    }
    if (count == 0) {
        return std::nullopt;
    }
    return std::pair{
        static_cast<int>(std::lround(static_cast<double>(sumX) / static_cast<double>(count))),
        static_cast<int>(std::lround(static_cast<double>(sumY) / static_cast<double>(count)))};
}

TEST_F(LiveWindowTest, WithoutAControllerTheKeysAndTheStickPadMoveTheStick) {
    ASSERT_EQ(0, preview({"--frames", "3", "--screenshot", "3:" + file("pad.png").string()},
                         x.environment()))
        << err();
    EXPECT_THAT(out(), HasSubstr("keyboard and stick pad (no controller)\n"));
    const std::optional<std::pair<int, int>> centre = padCentre(hostsim::readPng(file("pad.png")));
    ASSERT_TRUE(centre) << "no stick pad in the Game window";

    RecordedSession live(x, host.path(), scratch.path(), {});
    ASSERT_TRUE(live.reaches({"sim.load", "sim.frame"})) << err();
    live.run({"search", "--name", "^varnix-preview$", "windowfocus", "mousemove", "--window", "%1",
              "100", "600"});

    live.run({"keydown", "Right"});
    ASSERT_TRUE(live.reaches({"sim.input 1 0 0"})) << live.text();
    live.run({"keydown", "w"});
    ASSERT_TRUE(live.reaches({"sim.input 1 0 0", "sim.input 1 1 0"})) << live.text();
    live.run({"keydown", "q"});
    ASSERT_TRUE(live.reaches({"sim.input 1 1 0", "sim.input 1 1 -1"})) << live.text();
    live.run({"keyup", "Right", "keyup", "w", "keyup", "q"});
    ASSERT_TRUE(live.reaches({"sim.input 1 1 -1", "sim.input 0 0 0"})) << live.text();

    // Half way to the pad's right and top edges: the pad is 140 pixels a side.
    const std::string padX = std::to_string(centre->first + 35);
    const std::string padY = std::to_string(centre->second - 35);
    live.run({"search", "--name", "^varnix-preview$", "mousemove", "--window", "%1", padX, padY});
    ASSERT_TRUE(live.reaches({"sim.mouse " + padX + " " + padY + " up"})) << live.text();
    live.run({"mousedown", "1"});
    ASSERT_TRUE(live.reaches({"sim.input 0 0 0", "sim.input 0.5 0.5 0"})) << live.text();
    live.run({"mouseup", "1"});
    // Let go, the stick springs back to the centre.
    ASSERT_TRUE(live.reaches({"sim.input 0.5 0.5 0", "sim.input 0 0 0"})) << live.text();
    live.run({"key", "Escape"});
    EXPECT_EQ(0, live.wait()) << err();
}

// A live window whose X server keeps its screen in a file, for pictures of the window at any
// moment of a session, as a player sees it.
class ScreenTest : public PreviewWindowTest {
protected:
    // The window now, kept as NAME in the test's folder.
    hostsim::Image shot(const RecordedSession& live, const std::string& name) const {
        return live.screen(screenFolder.path(), file(name));
    }

    ScratchFolder screenFolder;
    XServer x{{"-fbdir", screenFolder.path().string()}};
};

// The colour of selected text in the console line: Dear ImGui's dark style's selection over its
// field.
int selectedPixels(const hostsim::Image& window) {
    int count = 0;
    for (int y = 565; y < 582; ++y) {
        for (int x = 20; x < 400; ++x) {
            const hostsim::Rgba p = window.pixel(x, y);
            count += std::abs(p.r - 42) < 6 && std::abs(p.g - 83) < 6 && std::abs(p.b - 135) < 6;
        }
    }
    return count;
}

// Opens the console of a session that has loaded the plugin, its line given the keyboard.
bool openConsole(const RecordedSession& live) {
    if (!live.framesAfter("sim.load\n", 2)) {
        return false;
    }
    live.run({"search", "--name", "^varnix-preview$", "windowfocus", "mousemove", "--window", "%1",
              "300", "560"});
    live.run({"key", "F6"});
    return true;
}

TEST_F(ScreenTest, TheConsoleLineEditsWithTheUsualKeys) {
    RecordedSession live(x, host.path(), scratch.path(), {"--size", "800x600"});
    ASSERT_TRUE(openConsole(live)) << err();
    live.run({"type", "junk"});
    // The pointer's move comes after the keys, so a frame that saw it saw them.
    ASSERT_TRUE(live.pointAt(301, 560, "up"));
    EXPECT_EQ(0, selectedPixels(shot(live, "typed.png")));
    // Each chord as xdotool sends it: all its keys at once, between two frames.
    live.run({"key", "ctrl+a"});
    ASSERT_TRUE(live.pointAt(302, 560, "up"));
    EXPECT_GT(selectedPixels(shot(live, "selected.png")), 100);
    live.run({"type", "varnixScale 2"});
    live.run({"key", "Return"});
    ASSERT_TRUE(live.reaches({"varnixScale 2"})) << live.text();

    const struct {
        const char* what;
        std::vector<std::vector<std::string>> steps; // xdotool runs
        const char* line;
    } edits[] = {
        {"Home and End",
         {{"type", "Scale 3"}, {"key", "Home"}, {"type", "varnix"}, {"key", "End"}, {"type", "5"}},
         "varnixScale 35"},
        {"Ctrl+Left",
         {{"type", "varnixScale 4"}, {"key", "ctrl+Left"}, {"type", "1"}},
         "varnixScale 14"},
        {"Ctrl+Right",
         {{"type", "varnixScale 5"}, {"key", "Home"}, {"key", "ctrl+Right"}, {"type", "1"}},
         "varnixScale 15"},
        {"Ctrl+Backspace",
         {{"type", "varnixScale junk"}, {"key", "ctrl+BackSpace"}, {"type", "6"}},
         "varnixScale 6"},
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.what);
        for (const std::vector<std::string>& step : edit.steps) {
            live.run(step);
        }
        live.run({"key", "Return"});
        ASSERT_TRUE(live.reaches({edit.line})) << live.text();
    }

    live.run({"key", "Escape"});
    live.run({"key", "Escape"});
    ASSERT_EQ(0, live.wait()) << err();
    EXPECT_THAT(readFile(host.cfgFile()).value_or(""), HasSubstr("varnixScale \"6\"\n"));
}

TEST_F(ScreenTest, TheConsoleListsItsCommandsAndVariablesAndKeepsAScrolledBackView) {
    RecordedSession live(x, host.path(), scratch.path(), {"--size", "800x600"});
    ASSERT_TRUE(openConsole(live)) << err();
    // help lists the eleven variables with their values, as ? does; six lists fill the output
    // past the lines it keeps.
    for (const char* help : {"help", "?", "?", "?", "?", "?"}) {
        live.run({"type", help});
        live.run({"key", "Return"});
    }
    ASSERT_TRUE(previewtest::waitFor([&] { return countOf(out(), "Variables:\n") == 6; })) << out();
    const std::string listed = out().substr(out().rfind("Variables:\n"));
    EXPECT_THAT(listed, ::testing::StartsWith("Variables:\n  varnixWinXPos \"200\"\n  "
                                              "varnixWinYPos \"400\"\n  varnixScale \"3\"\n"));
    EXPECT_EQ(11U, countOf(listed, "\n  varnix")) << listed;
    EXPECT_THAT(out(), HasSubstr("  sim.match none|offline|online|ended"));

    // Scrolled back with the wheel over the output, the lines in view stay as new ones push the
    // oldest out. Each picture is taken with the pointer off the output, on the line below it.
    const hostsim::PixelRect output{20, 420, 430, 110};
    ASSERT_TRUE(live.pointAt(300, 470, "up"));
    live.run({"click", "4", "click", "4"});
    ASSERT_TRUE(live.pointAt(300, 565, "up"));
    const hostsim::Image scrolledBack = hostsim::crop(shot(live, "scrolled-back.png"), output);
    live.run({"type", "bogus1"});
    live.run({"key", "Return"});
    ASSERT_TRUE(live.reaches({"bogus1"})) << live.text();
    ASSERT_TRUE(live.pointAt(301, 565, "up"));
    EXPECT_TRUE(scrolledBack.rgba == hostsim::crop(shot(live, "after-line.png"), output).rgba);
    // Back at the bottom, the output follows new lines again.
    ASSERT_TRUE(live.pointAt(301, 470, "up"));
    live.run({"click", "--repeat", "20", "--delay", "1", "5"});
    ASSERT_TRUE(live.pointAt(302, 565, "up"));
    const hostsim::Image atBottom = hostsim::crop(shot(live, "at-bottom.png"), output);
    EXPECT_FALSE(scrolledBack.rgba == atBottom.rgba);
    live.run({"type", "bogus2"});
    live.run({"key", "Return"});
    ASSERT_TRUE(live.reaches({"bogus2"})) << live.text();
    ASSERT_TRUE(live.pointAt(303, 565, "up"));
    EXPECT_FALSE(atBottom.rgba == hostsim::crop(shot(live, "followed.png"), output).rgba);

    live.run({"key", "Escape"});
    live.run({"key", "Escape"});
    ASSERT_EQ(0, live.wait()) << err();
}

TEST_F(ScreenTest, F2WithoutAPluginSaysNoPluginIsLoadedAndEscClosesThatFirst) {
    RecordedSession live(x, host.path(), scratch.path(), {"--size", "800x600"});
    ASSERT_TRUE(live.framesAfter("sim.load\n", 2)) << err();
    live.run({"search", "--name", "^varnix-preview$", "windowfocus"});
    // The Game window's Unload button, as in the tests above.
    ASSERT_TRUE(live.pointAt(800 - 10 - 340 + 8 + 15, 119, "up"));
    live.run({"click", "1"});
    ASSERT_TRUE(live.reaches({"sim.unload"})) << live.text();
    // The settings page's title bar, 19 pixels high from (20, 20), left of the Game window, is
    // the backdrop's before F2.
    const auto titleBar = [](const hostsim::Image& window) {
        int count = 0;
        for (int column = 30; column < 440; ++column) {
            count += window.pixel(column, 29) == hostsim::Rgba{40, 40, 40, 255} ? 0 : 1;
        }
        return count;
    };
    ASSERT_TRUE(live.pointAt(300, 560, "up"));
    EXPECT_EQ(0, titleBar(shot(live, "unloaded.png")));
    live.run({"key", "F2"});
    ASSERT_TRUE(live.framesAfter("sim.settings on\n", 2)) << live.text();
    EXPECT_EQ(410, titleBar(shot(live, "no-plugin.png")));
    live.run({"key", "Escape"});
    ASSERT_TRUE(live.framesAfter("sim.settings off\n", 2)) << live.text();
    EXPECT_EQ(0, titleBar(shot(live, "closed.png")));
    live.run({"key", "Escape"});
    EXPECT_EQ(0, live.wait()) << err();
}

struct BadStart {
    const char* what;
    std::vector<std::string> options;
    std::map<std::string, std::string> environment;
    int exitCode;
    std::string message;
};

TEST_F(LiveWindowTest, BadInputFailsNamingWhatFailedAndLosesNoSetting) {
    const std::string pad = write("bad.pad", "1 0 0\n2 0 2\n").string();
    const std::string script = write("bad.script", "sim.load\n\nsim.bogus 1\n").string();
    std::filesystem::create_directory(file("folder"));
    const std::string binary = write("binary.script", std::string("sim.load\n\0", 10)).string();
    const std::string truncated =
        write("truncated.so", readFile(modulePath).value().substr(0, 4096)).string();
    const std::map<std::string, std::string> display = x.environment();
    std::map<std::string, std::string> noDisplay = display;
    noDisplay["DISPLAY"] = "";
    const BadStart cases[] = {
        {"a bad option", {"--size", "800"}, display, 2, "--size needs WIDTHxHEIGHT"},
        {"a missing pad file",
         {"--virtual-pad", file("missing").string()},
         display,
         2,
         "varnix-preview: cannot read the virtual pad file " + file("missing").string() +
             ": No such file or directory\n"},
        {"a folder for a pad file",
         {"--virtual-pad", file("folder").string()},
         display,
         2,
         "varnix-preview: cannot read the virtual pad file " + file("folder").string() +
             ": it is a folder\n"},
        {"a bad pad line",
         {"--virtual-pad", pad},
         display,
         2,
         "varnix-preview: " + pad + ":2: \"2\" is not a stick value"},
        {"a missing script",
         {file("missing.script").string()},
         display,
         2,
         "varnix-preview: cannot read the script " + file("missing.script").string() +
             ": No such file or directory\n"},
        {"a bad script line",
         {script},
         display,
         2,
         "varnix-preview: " + script + ":3: unknown command \"sim.bogus\""},
        {"a record in a missing folder",
         {"--record", file("missing/session.script").string()},
         display,
         1,
         "varnix-preview: cannot write the record " + file("missing/session.script").string() +
             ": No such file or directory\n"},
        {"a missing plugin",
         {"--plugin", "/nonexistent/varnix.so"},
         display,
         1,
         "/nonexistent/varnix.so"},
        {"a script that is no text",
         {binary},
         display,
         1,
         "varnix-preview: " + binary + " is not a text file: a control byte 0x00 on line 2\n"},
        {"a plugin cut short",
         {"--plugin", truncated},
         display,
         1,
         "varnix-preview: " + truncated + ": truncated module (4096 bytes of the "},
        {"no display", {}, noDisplay, 1, "cannot open a display (no DISPLAY or WAYLAND_DISPLAY"},
    };
    for (const BadStart& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--frames", "2"});
        EXPECT_EQ(c.exitCode, preview(options, c.environment));
        EXPECT_THAT(err(), HasSubstr(c.message));
        EXPECT_EQ(seededCfg, readFile(host.cfgFile()).value_or("(no file)"));
    }
}

TEST_F(LiveWindowTest, SettingsThatCannotBeKeptAreSaidOnceAndAFileOfNoTextIsKept) {
    const std::string binary("varnixScale \"3\"\n\0", 18);
    std::ofstream(host.cfgFile(), std::ios::binary | std::ios::trunc) << binary;
    EXPECT_EQ(1, preview({"--frames", "3", "--size", "400x300"}, x.environment()));
    EXPECT_EQ("varnix-preview: " + host.cfgFile().string() +
                  " is not a text file: a control byte 0x00 on line 2\n",
              err());
    EXPECT_EQ(binary, readFile(host.cfgFile()).value_or(""));

    // Kept, the Game window has no warning.
    std::ofstream(host.cfgFile(), std::ios::binary | std::ios::trunc) << seededCfg;
    ASSERT_EQ(0, preview({"--frames", "3", "--size", "800x600", "--screenshot",
                          "3:" + file("kept.png").string()},
                         x.environment()))
        << err();
    std::filesystem::remove(host.cfgFile());
    std::filesystem::create_directory(host.cfgFile());
    EXPECT_EQ(0, preview({"--frames", "3", "--size", "800x600", "--screenshot",
                          "3:" + file("not-kept.png").string()},
                         x.environment()));
    EXPECT_EQ("varnix-preview: settings are not kept: " + host.cfgFile().string() +
                  " is a folder\n",
              err());
    // The Game window says so too, in the colour of a warning, at its foot by the host folder.
    const hostsim::PixelRect gameWindow{800 - 10 - 340, 10, 340, 580};
    EXPECT_EQ(0, warningPixels(hostsim::readPng(file("kept.png")), gameWindow));
    EXPECT_GT(warningPixels(hostsim::readPng(file("not-kept.png")), gameWindow), 100);

    // A default host folder that cannot be made names --host-dir, which names another.
    const std::filesystem::path notAFolder = write("not-a-folder", "");
    std::map<std::string, std::string> environment = x.environment();
    environment["XDG_DATA_HOME"] = "";
    environment["HOME"] = notAFolder.string();
    EXPECT_EQ(1, previewtest::runToEnd({previewPath, "--frames", "2"}, environment, file("stdout"),
                                       file("stderr")));
    EXPECT_THAT(err(), ::testing::MatchesRegex("varnix-preview: cannot make the host folder " +
                                               notAFolder.string() +
                                               "/.*: Not a directory; name another with "
                                               "--host-dir DIR\n"));
}

TEST_F(PreviewWindowTest, AServerWithoutOpenGLFailsNamingOpenGL) {
    const XServer noGl({"-extension", "GLX"});
    EXPECT_EQ(1, preview({"--frames", "2"}, noGl.environment()));
    EXPECT_THAT(err(), HasSubstr("cannot make an OpenGL window"));
    EXPECT_EQ(seededCfg, readFile(host.cfgFile()).value_or("(no file)"));
}

TEST_F(PreviewWindowTest, APadFileThePlayerMayNotReadIsRefused) {
    // As root every file is readable, so the program runs as nobody here.
    const std::filesystem::path pad = write("private.pad", "1 0 0\n");
    ::chmod(pad.c_str(), 0);
    ::chmod(scratch.path().c_str(), 0755);
    EXPECT_EQ(2,
              previewtest::runToEnd({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                     "--clear-groups", previewPath, "--virtual-pad", pad.string()},
                                    {{"DISPLAY", ""}}, "/dev/null", file("stderr")));
    EXPECT_THAT(err(), HasSubstr("cannot read the virtual pad file " + pad.string() +
                                 ": Permission denied\n"));
}

} // namespace
