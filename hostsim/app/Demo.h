// varnix-sim's built-in demo: its script, and what it makes of the frames it draws, a contact
// sheet of its named frames and an animation of the frames after the last of them.
#pragma once

#include "app/HostUi.h"
#include "app/Script.h"
#include "render/Image.h"

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace hostsim {

// The demo's script, as varnix-sim --print-demo prints it.
std::string demoScript();

// The demo as it runs: every frame is pictured and kept cropped around the overlay, so that the
// frames after the last named one make the animation.
class Demo {
public:
    Demo() = default;
    Demo(const Demo&) = delete; // its drawer keeps a pointer to it
    Demo& operator=(const Demo&) = delete;

    // Draws the demo's frames on `ui`; the named ones are pictured whole as well.
    FrameDrawer drawer(HostUi& ui);

    // Writes varnix-demo.png, the sheet of the named frames, then varnix-demo.gif, the animation,
    // into outDir, each announced on `out` as "wrote PATH".
    void write(const std::vector<WrittenFrame>& namedFrames, const std::filesystem::path& outDir,
               std::ostream& out) const;

private:
    struct Crop {
        bool named;
        Image image;
    };
    std::vector<Crop> crops;
};

} // namespace hostsim
