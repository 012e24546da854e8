#include "app/ContactSheet.h"

#include "render/CurrentImGuiContext.h"
#include "render/HeadlessRenderer.h"

#include <imgui.h>

#include <cstring>
#include <memory>

namespace hostsim {

namespace {

constexpr int captionHeight = 24;

// The caption layer: the sheet's background with every caption below its cell.
Image captionLayer(const std::vector<SheetEntry>& entries, const SheetLayout& layout, int width,
                   int height) {
    // A context of the sheet's own, destroyed and the caller's made current again however the
    // drawing ends.
    const std::unique_ptr<ImGuiContext, void (*)(ImGuiContext*)> context(ImGui::CreateContext(),
                                                                         ImGui::DestroyContext);
    const CurrentImGuiContext current(context.get());
    ImGui::GetIO().IniFilename = nullptr;
    HeadlessRenderer renderer(width, height);
    renderer.newFrame();
    ImGui::NewFrame();
    ImDrawList* const drawList = ImGui::GetForegroundDrawList();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const PixelRect cell = cellRect(layout, i);
        drawList->AddText(ImVec2(static_cast<float>(cell.x),
                                 static_cast<float>(cell.y + cell.height - captionHeight + 6)),
                          IM_COL32(230, 230, 230, 255), entries[i].caption.c_str());
    }
    ImGui::Render();
    return renderer.render(ImGui::GetDrawData(), layout.background);
}

} // namespace

Image captionedSheet(const std::vector<SheetEntry>& entries, int columns, int cellSide) {
    // Each cell holds its picture and, below it, a strip for the caption.
    SheetLayout pictures;
    pictures.columns = columns;
    pictures.cellWidth = cellSide;
    pictures.cellHeight = cellSide + captionHeight;
    pictures.margin = 12;
    std::vector<Image> cells;
    for (const SheetEntry& entry : entries) {
        // A transparent strip below the picture keeps the caption's place free.
        Image cell = Image::filled(
            cellSide, cellSide + captionHeight,
            {pictures.background.r, pictures.background.g, pictures.background.b, 255});
        const Image fitted = contactSheet(
            std::span(&entry.crop, 1), SheetLayout{1, cellSide, cellSide, 0, pictures.background});
        for (int y = 0; y < cellSide; ++y) {
            std::memcpy(&cell.rgba[static_cast<std::size_t>(y * cell.width) * 4],
                        &fitted.rgba[static_cast<std::size_t>(y * fitted.width) * 4],
                        static_cast<std::size_t>(cellSide) * 4);
        }
        cells.push_back(std::move(cell));
    }
    Image sheet = contactSheet(cells, pictures);
    const Image captions = captionLayer(entries, pictures, sheet.width, sheet.height);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const PixelRect cell = cellRect(pictures, i);
        for (int y = cell.y + cellSide; y < cell.y + cell.height; ++y) {
            for (int x = cell.x; x < cell.x + cell.width; ++x) {
                sheet.setPixel(x, y, captions.pixel(x, y));
            }
        }
    }
    return sheet;
}

} // namespace hostsim
