// One picture of several frames that a person reads at a glance: a crop of each frame in a grid,
// each with its caption below it.
#pragma once

#include "render/Image.h"

#include <string>
#include <vector>

namespace hostsim {

struct SheetEntry {
    Image crop;
    std::string caption;
};

// The captions are drawn with Dear ImGui's default font on a context of the sheet's own.
Image captionedSheet(const std::vector<SheetEntry>& entries, int columns, int cellSide);

} // namespace hostsim
