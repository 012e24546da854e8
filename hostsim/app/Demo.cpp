/*
 * Supplies a fixed script for a simulated match and turns the frames drawn while it runs into a
 * captioned contact sheet and an animated GIF. The callback from drawer adds a crop of each frame
 * to the crops member and hands back a whole picture only for named frames; write then reads both,
 * so it has to come after the last frame is drawn. The display size and overlay centre are shared
 * by the script text and the crop rectangles, which keeps the crops on the overlay. Each name
 * given to sim.frame in the script also needs an entry in the crop table.
 */
#include "app/Demo.h"

#include "app/ContactSheet.h"
#include "render/Gif.h"
#include "render/Png.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string_view>

namespace hostsim {

namespace {

// The display the demo plays on, and the overlay's centre on it, where the script places it.
constexpr int displayWidth = 1920;
constexpr int displayHeight = 1080;
constexpr int overlayX = displayWidth / 2;
constexpr int overlayY = displayHeight / 2;

// After its set-up, the demo shows the overlay frame by frame, then the settings page, then the
// frames of the animation.
constexpr const char* demoFrames =
    R"demo(sim.threshold 0.5
# the library shows a new window from its second frame on
sim.frame
# a centred stick
sim.input 0 0 0
sim.frame 01-centred
# inside the deadzone: red
sim.input 0.2 0.15 0
sim.frame 02-inside
# on its edge: green
sim.input 0.25 0.25 0
sim.frame 03-on-edge
# past it: green
sim.input 0.55 -0.35 0
sim.frame 04-past
# a folding sample: the deadzone collapses
sim.input 0.3 0.1 1
sim.frame 05-fold
# the game's threshold changes
sim.threshold 0.7
sim.input 0.3 0.2 0
sim.frame 06-threshold
# twice the size
varnixScale 2
sim.frame 07-scale-2
varnixScale 1
# no read-outs
varnixShowNums 0
sim.frame 08-no-readouts
varnixShowNums 1
# a filled deadzone
varnixShowDodgeDeadzoneBorder 0
sim.frame 09-filled
# recoloured parts
varnixStickBorderColor "(1, 0.75, 0, 1)"
varnixStickLocationColor "(0.3, 0.85, 1, 1)"
varnixDodgeDeadzoneColor "(1, 0.35, 0.8, 1)"
varnixDodgeDeadzoneCrossedAlpha 0.3
sim.frame 10-recoloured
# the settings page
sim.settings on
sim.frame
sim.frame 11-settings
# The animation, varnix-out/varnix-demo.gif: every frame from here on, around the overlay.
sim.settings off
varnixStickBorderColor "(1.0, 1.0, 1.0, 1.0)"
varnixStickLocationColor "(1.0, 1.0, 1.0, 1.0)"
varnixDodgeDeadzoneColor "(1.0, 1.0, 1.0, 1.0)"
varnixDodgeDeadzoneCrossedAlpha 0.1
varnixShowDodgeDeadzoneBorder 1
sim.threshold 0.5
# a stick sweeping inside the deadzone
sim.input 0.15 0 0
sim.frame
sim.input 0.13 0.07 0
sim.frame
sim.input 0.08 0.13 0
sim.frame
sim.input 0 0.15 0
sim.frame
sim.input -0.07 0.13 0
sim.frame
sim.input -0.13 0.07 0
sim.frame
sim.input -0.15 0 0
sim.frame
sim.input -0.13 -0.07 0
sim.frame
sim.input -0.08 -0.13 0
sim.frame
sim.input 0 -0.15 0
sim.frame
sim.input 0.08 -0.13 0
sim.frame
sim.input 0.13 -0.08 0
sim.frame
# crossing it
sim.input 0.22 0.04 0
sim.frame
sim.input 0.29 0.07 0
sim.frame
sim.input 0.36 0.11 0
sim.frame
sim.input 0.43 0.15 0
sim.frame
sim.input 0.49 0.19 0
sim.frame
sim.input 0.56 0.22 0
sim.frame
sim.input 0.63 0.26 0
sim.frame
sim.input 0.7 0.3 0
sim.frame
# a fold: the deadzone collapses while the stick folds
sim.input 0.3 0.1 1
sim.frame
sim.frame
sim.frame
sim.input 0.3 0.1 0
sim.frame
sim.frame
# the game's threshold grows past the stick
sim.input 0.35 0.2 0
sim.threshold 0.55
sim.frame
sim.threshold 0.6
sim.frame
sim.threshold 0.65
sim.frame
sim.threshold 0.7
sim.frame
sim.frame
# a larger overlay
varnixScale 1.2
sim.frame
varnixScale 1.4
sim.frame
varnixScale 1.6
sim.frame
sim.frame
# recoloured
varnixStickBorderColor "(1, 0.75, 0, 1)"
varnixStickLocationColor "(0.3, 0.85, 1, 1)"
varnixDodgeDeadzoneColor "(1, 0.35, 0.8, 1)"
varnixDodgeDeadzoneCrossedAlpha 0.3
sim.frame
sim.frame
sim.frame
sim.frame
sim.input 0.1 0.05 0
sim.frame
sim.frame
sim.frame
sim.frame
sim.unload
)demo";

// A square of `side` pixels around the overlay.
constexpr PixelRect aroundOverlay(int side) {
    // Integer halves: a side of 320 gives the corner 960 - 160 = 800, 540 - 160 = 380. An odd side
    // would put the centre half a pixel off, so the sides used here are even.
    return {overlayX - side / 2, overlayY - side / 2, side, side};
}

// The sheet's crop of each named frame: the overlay frames around the stick box, with more room
// at twice the size, and the settings page around its window.
struct SheetCrop {
    std::string_view frame;
    PixelRect around;
};
constexpr PixelRect stickBox = aroundOverlay(320);
// The names must match those after sim.frame in the script exactly, dashes included, since
// sheetCrop compares whole strings. The rectangles are in display pixels, so they depend on the
// display size and overlay position the script sets.
constexpr SheetCrop sheetCrops[] = {
    {"01-centred", stickBox},
    {"02-inside", stickBox},
    {"03-on-edge", stickBox},
    {"04-past", stickBox},
    {"05-fold", stickBox},
    {"06-threshold", stickBox},
    {"07-scale-2", aroundOverlay(480)},
    {"08-no-readouts", stickBox},
    {"09-filled", stickBox},
    {"10-recoloured", stickBox},
    {"11-settings", {0, 0, 680, 540}},
};
constexpr int sheetColumns = 4;
// Equal to the side of stickBox, so those crops already have the size of their cell; the crops of
// 480 and of 680 by 540 are larger and have to be reduced to fit.
constexpr int sheetCellSide = 320;

// The animation's crop: the overlay at 1.6 times its size on 1080 lines, read-outs included.
constexpr PixelRect animationCrop = aroundOverlay(360);
// A tenth of a second for each frame, so ten frames play in one second.
constexpr int animationDelayCentiseconds = 10;

PixelRect sheetCrop(const std::string& frame) {
    const auto found =
        std::find_if(std::begin(sheetCrops), std::end(sheetCrops),
                     [&frame](const SheetCrop& crop) { return crop.frame == frame; });
    if (found == std::end(sheetCrops)) {
        // Reached when a named frame is added to the script without a row in the table. It ends
        // write before either output file is begun.
        throw std::logic_error("the demo's sheet has no crop for its frame " + frame);
    }
    return found->around;
}

// The colour most pixels have in a square at the centre of the crop: the tint over the backdrop.
Rgb tintColour(const Image& crop) {
    std::map<std::uint32_t, int> counts;
    // Covers 41 by 41 pixels, both ends included: rows and columns 160 to 200 in a crop of 360. A
    // crop with a side under 41 would be read outside its bounds.
    for (int y = crop.height / 2 - 20; y <= crop.height / 2 + 20; ++y) {
        for (int x = crop.width / 2 - 20; x <= crop.width / 2 + 20; ++x) {
            const Rgba pixel = crop.pixel(x, y);
            // Packs red, green and blue into one key and drops alpha, so pixels that differ only
            // in alpha count as the same colour.
            ++counts[static_cast<std::uint32_t>(pixel.r) << 16 |
                     static_cast<std::uint32_t>(pixel.g) << 8 | pixel.b];
        }
    }
    // The map is ordered by key and max_element keeps the first of equal counts, so a tie goes to
    // the smallest packed colour and the result is the same on each run.
    const auto commonest =
        std::max_element(counts.begin(), counts.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    return {static_cast<std::uint8_t>(commonest->first >> 16),
            static_cast<std::uint8_t>(commonest->first >> 8),
            static_cast<std::uint8_t>(commonest->first)};
}

} // namespace

// The set-up lines take their numbers from the constants above, here 1920 by 1080 and the centre
// 960, 540, so a changed display size moves the script and the crops together.
std::string demoScript() {
    const std::string width = std::to_string(displayWidth);
    const std::string height = std::to_string(displayHeight);
    return "# varnix-sim's built-in demo: a match on a " + width + "x" + height + " display.\n" +
           "sim.display " + width + " " + height + "\n" + "sim.match offline\n" + "sim.load\n" +
           "varnixWinXPos " + std::to_string(overlayX) + "\n" + "varnixWinYPos " +
           std::to_string(overlayY) + "\n" + demoFrames;
}

FrameDrawer Demo::drawer(HostUi& ui) {
    // Holds a pointer to this Demo and a reference to ui, so both must outlive the returned
    // callback.
    return [this, &ui](bool named) -> std::optional<Image> {
        ui.frame();
        Image picture = ui.picture();
        // Cropped before the picture is moved from on the next line. Named frames are kept too,
        // because their flag marks where write starts collecting afresh.
        crops.push_back({named, crop(picture, animationCrop)});
        return named ? std::optional(std::move(picture)) : std::nullopt;
    };
}

void Demo::write(const std::vector<WrittenFrame>& namedFrames, const std::filesystem::path& outDir,
                 std::ostream& out) const {
    std::vector<SheetEntry> entries;
    for (const WrittenFrame& frame : namedFrames) {
        std::string caption = frame.name;
        // Only the caption changes, "07-scale-2" to "07 scale 2"; the crop is still looked up by
        // the original name.
        std::replace(caption.begin(), caption.end(), '-', ' ');
        entries.push_back({crop(frame.image, sheetCrop(frame.name)), caption});
    }
    const std::filesystem::path sheetPath = outDir / "varnix-demo.png";
    writePng(sheetPath, captionedSheet(entries, sheetColumns, sheetCellSide));
    out << "wrote " << sheetPath.string() << '\n';

    // The frames after the last named one, as a GIF that keeps every tint colour exactly.
    std::vector<Image> frames;
    for (const Crop& each : crops) {
        if (each.named) {
            // Each named frame discards what was collected so far, so only the unnamed frames
            // after the last named one remain, and the unnamed ones between the sheet's frames
            // drop out.
            frames.clear();
        } else {
            frames.push_back(each.image);
        }
    }
    std::vector<Rgb> tints;
    for (const Image& frame : frames) {
        const Rgb tint = tintColour(frame);
        // Keeps each tint once, in order of first appearance; frames that share a deadzone colour
        // add a single entry.
        if (std::find(tints.begin(), tints.end(), tint) == tints.end()) {
            tints.push_back(tint);
        }
    }
    const std::filesystem::path animationPath = outDir / "varnix-demo.gif";
    writeGif(animationPath, frames, animationDelayCentiseconds, tints);
    out << "wrote " << animationPath.string() << '\n';
}

} // namespace hostsim
