#include "PluginBenchmarks.h"

#include "AllocationCounter.h"
#include "ImGuiAcrossReleases.h"
#include "TestFiles.h"
#include "VarnixPlugin.h"
#include "app/HostUi.h"
#include "input/StickSampling.h"
#include "sdk/World.h"
#include "settings/ConfigFormat.h"
#include "settings/ConfigStore.h"
#include "settings/Settings.h"
#include "settings/SettingsTable.h"
#include "ui/ImGuiRelease.h"
#include "ui/OverlayLayout.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace Varnix::bench {

namespace {

constexpr int displayWidth = 1920;
constexpr int displayHeight = 1080;
// Where the overlay's stick box sits: the middle of the display.
constexpr float overlayCentreX = displayWidth / 2.0f;
constexpr float overlayCentreY = displayHeight / 2.0f;
// Untimed calls over which allocations are counted after each timed loop.
constexpr int countedCalls = 1000;

// Fills the plugin's two handles from the world, as the host does before onLoad.
void fillHandles(hostsim::World& world, VarnixPlugin& plugin) {
    plugin.cvarManagerHandle = world.cvarManager();
    plugin.gameWrapperHandle = world.gameWrapper();
}

// A plugin loaded into a world of its own, in an offline match with the local car present.
struct LoadedPlugin {
    LoadedPlugin() : world(folder.path()), plugin(std::make_shared<VarnixPlugin>()) {
        fillHandles(world, *plugin);
        plugin->onLoad();
    }

    HostFolder folder;
    hostsim::World world;
    std::shared_ptr<VarnixPlugin> plugin;
};

double allocationsPerCall(const std::function<void()>& call) {
    const AllocationCounter counter;
    for (int i = 0; i < countedCalls; ++i) {
        call();
    }
    return static_cast<double>(counter.count()) / countedCalls;
}

// A Dear ImGui context as the host makes one: default dark style and font, no settings file,
// frames of the display size. Frames end with Render and their draw data is not rasterised.
class UiContext {
public:
    UiContext() : context(ImGui::CreateContext()) {
        ImGui::SetCurrentContext(context);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(displayWidth, displayHeight);
        ImGui::StyleColorsDark();
        testsupport::prepareFontAtlas(io);
    }
    ~UiContext() { ImGui::DestroyContext(context); }
    UiContext(const UiContext&) = delete;
    UiContext& operator=(const UiContext&) = delete;

    std::uintptr_t address() const { return reinterpret_cast<std::uintptr_t>(context); }

    // The last frame's draw data; null before the first.
    const ImDrawData* drawData() {
        ImGui::SetCurrentContext(context);
        return ImGui::GetDrawData();
    }

    void setMouse(ImVec2 position, bool leftDown) {
        mousePosition = position;
        mouseDown = leftDown;
    }

    template <class Draw> void frame(Draw&& draw) {
        ImGui::SetCurrentContext(context);
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60;
        io.MousePos = mousePosition;
        io.MouseDown[0] = mouseDown;
        ImGui::NewFrame();
        draw();
        ImGui::Render();
    }

private:
    ImGuiContext* context;
    ImVec2 mousePosition{-1, -1};
    bool mouseDown = false;
};

// The host's settings page, as hostsim's HostUi draws it.
void settingsPage(VarnixPlugin& plugin) {
    using hostsim::HostUi;
    ImGui::SetNextWindowPos(ImVec2(HostUi::settingsWindowX, HostUi::settingsWindowY),
                            ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(HostUi::settingsWindowWidth, HostUi::settingsWindowHeight),
                             ImGuiCond_Always);
    if (ImGui::Begin(HostUi::settingsWindowTitle, nullptr, ImGuiWindowFlags_NoCollapse)) {
        plugin.renderSettingsPanel();
    }
    ImGui::End();
}

void expectSampled(benchmark::State& state, const VarnixPlugin& plugin,
                   const ControllerInput& input) {
    if (plugin.stickX.get() != input.horizontal || plugin.stickY.get() != input.vertical) {
        state.SkipWithError("samplePlayerInput did not store the controller's input");
    }
}

ControllerInput stickInput() {
    ControllerInput input;
    input.horizontal = 0.3f;
    input.vertical = -0.2f;
    return input;
}

} // namespace

void samplePlayerInputOnce(benchmark::State& state) {
    LoadedPlugin loaded;
    const ControllerInput input = stickInput();
    loaded.world.setInput(input);
    VarnixPlugin& plugin = *loaded.plugin;
    for (auto _ : state) {
        samplePlayerInput(plugin);
    }
    expectSampled(state, plugin, input);
    state.counters["allocations"] = allocationsPerCall([&] { samplePlayerInput(plugin); });
}

void hostQueriesOfSampling(benchmark::State& state) {
    LoadedPlugin loaded;
    loaded.world.setInput(stickInput());
    VarnixPlugin& plugin = *loaded.plugin;
    const auto queries = [&] {
        CarWrapper car = plugin.gameWrapperHandle->GetLocalCar();
        if (!car) {
            return;
        }
        PlayerControllerWrapper controller = car.GetPlayerController();
        if (!controller) {
            return;
        }
        ControllerInput input = controller.GetVehicleInput();
        benchmark::DoNotOptimize(input);
    };
    for (auto _ : state) {
        queries();
    }
    state.counters["allocations"] = allocationsPerCall(queries);
}

namespace {

// The overlay benchmark's plugin state: the box centred on the display, the stick held still.
void centreBoxAndHoldStick(VarnixPlugin& plugin) {
    plugin.winXPos.set(overlayCentreX);
    plugin.winYPos.set(overlayCentreY);
    plugin.stickX.set(0.3f);
    plugin.stickY.set(-0.2f);
}

// A loaded plugin in that state drawing its overlay, with renderWindow, on a context of its own.
class OverlayOnUi {
public:
    OverlayOnUi() {
        centreBoxAndHoldStick(*loaded.plugin);
        loaded.plugin->setUiContext(ui.address());
    }

    void frame() {
        ui.frame([&] { loaded.plugin->renderWindow(); });
    }
    VarnixPlugin& plugin() { return *loaded.plugin; }
    UiContext& context() { return ui; }

private:
    LoadedPlugin loaded;
    UiContext ui;
};

ImU32 packedColor(const LinearColor& color) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(color.R, color.G, color.B, color.A));
}

std::array<ImVec2, 4> corners(const Quad& quad) {
    return {{{quad[0].x, quad[0].y},
             {quad[1].x, quad[1].y},
             {quad[2].x, quad[2].y},
             {quad[3].x, quad[3].y}}};
}

// The overlay window's frame, as the plugin begins it, for the floor; false if it did not begin.
bool beginOverlayWindow(const std::string& title, const OverlaySizes& sizes) {
    ImGui::SetNextWindowBgAlpha(0);
    ImGui::SetNextWindowSize(ImVec2(sizes.windowSide, sizes.windowSide));
    ImGui::SetNextWindowPos(ImVec2(sizes.windowPos.x, sizes.windowPos.y));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    bool open = false;
    return ImGui::Begin(title.c_str(), &open, overlayWindowFlags);
}

void endOverlayWindow() {
    ImGui::PopStyleVar(2);
    ImGui::End();
}

// What the overlay draws for a plugin's state, worked out once from its fields: the same window
// (name, flags, position, size, style), and in it the box and diamond outlines, the dot, the tint
// and the two read-outs at fixed places, with the overlay's sizes, colours and texts. A frame
// draws only those, with none of the plugin's work: no match queries, no field reads, no layout,
// no colour conversions, the read-outs' font size given to each text instead of set on the window.
class OverlayFloor {
public:
    explicit OverlayFloor(VarnixPlugin& plugin)
        : title(plugin.menuTitle()),
          sizes(overlaySizes(plugin.scale.get(), displayHeight, plugin.winXPos.get(),
                             plugin.winYPos.get())) {
        const OverlayInputs inputs{sizes.boxHalfSize,
                                   sizes.finalScale,
                                   plugin.stickX.get(),
                                   plugin.stickY.get(),
                                   plugin.stickLocationSize.get(),
                                   plugin.dodgeThreshold.get(),
                                   plugin.deadzoneShrink.get(),
                                   plugin.showDodgeDeadzoneBorder.get(),
                                   plugin.dodgeDeadzoneBorderThickness.get(),
                                   plugin.dodgeDeadzoneCrossedAlpha.get(),
                                   plugin.showNums.get()};
        // One frame finds what only the library knows: where the window's content starts, and
        // the read-outs' font, size and widths.
        ui.frame([&] {
            if (beginOverlayWindow(title, sizes)) {
                const ScaledWindowFont font(sizes.finalScale);
                const ImVec2 cursor = ImGui::GetCursorScreenPos();
                const float halfSide = sizes.windowSide * 0.5f;
                const OverlayShapes shapes =
                    overlayShapes(inputs, {cursor.x + halfSide, cursor.y + halfSide});
                box = corners(shapes.box);
                dotCentre = ImVec2(shapes.dotCentre.x, shapes.dotCentre.y);
                dotRadius = shapes.dotRadius;
                diamond = corners(shapes.diamond);
                diamondThickness = shapes.diamondThickness;
                tint = corners(shapes.tint);
                tintColor = packedColor(shapes.tintColor);
                textFont = ImGui::GetFont();
                textSize = ImGui::GetFontSize();
                xText = shapes.xText;
                yText = shapes.yText;
                xTextPos = ImVec2(shapes.xTextPos.x, shapes.xTextPos.y);
                const float xRight = shapes.xTextPos.x + ImGui::CalcTextSize(xText.data()).x;
                yTextPos =
                    ImVec2(yReadoutLeft(shapes.yTextPos.x, xRight, ImGui::CalcTextSize(" ").x),
                           shapes.yTextPos.y);
            }
            endOverlayWindow();
        });
        boxColor = packedColor(plugin.stickBorderColor.get());
        locationColor = packedColor(plugin.stickLocationColor.get());
        diamondColor = packedColor(plugin.dodgeDeadzoneColor.get());
    }

    void frame() {
        ui.frame([&] {
            if (beginOverlayWindow(title, sizes)) {
                ImDrawList& list = *ImGui::GetWindowDrawList();
                list.AddQuad(box[0], box[1], box[2], box[3], boxColor, 1);
                addFilledCircle(list, dotCentre, dotRadius, locationColor);
                list.AddQuad(diamond[0], diamond[1], diamond[2], diamond[3], diamondColor,
                             diamondThickness);
                list.AddQuadFilled(tint[0], tint[1], tint[2], tint[3], tintColor);
                list.AddText(textFont, textSize, xTextPos, locationColor, xText.data());
                list.AddText(textFont, textSize, yTextPos, locationColor, yText.data());
            }
            endOverlayWindow();
        });
    }
    UiContext& context() { return ui; }

private:
    UiContext ui;
    std::string title;
    OverlaySizes sizes;
    std::array<ImVec2, 4> box{};
    ImU32 boxColor = 0;
    ImVec2 dotCentre;
    float dotRadius = 0;
    ImU32 locationColor = 0; // the dot's and the read-outs'
    std::array<ImVec2, 4> diamond{};
    float diamondThickness = 0;
    ImU32 diamondColor = 0;
    std::array<ImVec2, 4> tint{};
    ImU32 tintColor = 0;
    ImFont* textFont = nullptr;
    float textSize = 0;
    FixedText xText{};
    FixedText yText{};
    ImVec2 xTextPos;
    ImVec2 yTextPos;
};

} // namespace

void overlayFrame(benchmark::State& state) {
    OverlayOnUi overlay;
    for (auto _ : state) {
        overlay.frame();
    }
    const ImGuiWindow* window = ImGui::FindWindowByName(overlay.plugin().menuTitle().c_str());
    if (window == nullptr || !window->Active || window->DrawList->VtxBuffer.Size == 0) {
        state.SkipWithError("the overlay drew nothing");
    }
    state.counters["allocations"] = allocationsPerCall([&] { overlay.frame(); });
}

void overlayFloorFrame(benchmark::State& state) {
    LoadedPlugin loaded;
    centreBoxAndHoldStick(*loaded.plugin);
    OverlayFloor floor(*loaded.plugin);
    for (auto _ : state) {
        floor.frame();
    }
    state.counters["allocations"] = allocationsPerCall([&] { floor.frame(); });
}

namespace {

struct DrawnCommand {
    unsigned int elements;
    ImVec4 clip;
};

// A frame's draw data, copied: its lists' vertices, indices and commands one after the other.
struct DrawnFrame {
    int lists = 0;
    std::vector<ImDrawVert> vertices;
    std::vector<ImDrawIdx> indices;
    std::vector<DrawnCommand> commands;
};

DrawnFrame drawnFrame(const ImDrawData* data) {
    DrawnFrame drawn;
    if (data == nullptr) {
        return drawn;
    }
    const std::vector<const ImDrawList*> lists = testsupport::drawLists(*data);
    drawn.lists = static_cast<int>(lists.size());
    for (const ImDrawList* entry : lists) {
        const ImDrawList& list = *entry;
        drawn.vertices.insert(drawn.vertices.end(), list.VtxBuffer.begin(), list.VtxBuffer.end());
        drawn.indices.insert(drawn.indices.end(), list.IdxBuffer.begin(), list.IdxBuffer.end());
        for (const ImDrawCmd& command : list.CmdBuffer) {
            drawn.commands.push_back({command.ElemCount, command.ClipRect});
        }
    }
    return drawn;
}

bool same(ImVec2 a, ImVec2 b) {
    return a.x == b.x && a.y == b.y;
}

bool same(const ImVec4& a, const ImVec4& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

std::string described(const ImDrawVert& vertex) {
    char text[128];
    std::snprintf(text, sizeof text, "at (%.9g, %.9g), uv (%.9g, %.9g), colour %08X",
                  static_cast<double>(vertex.pos.x), static_cast<double>(vertex.pos.y),
                  static_cast<double>(vertex.uv.x), static_cast<double>(vertex.uv.y),
                  static_cast<unsigned int>(vertex.col));
    return text;
}

std::string described(const DrawnCommand& command) {
    char text[128];
    std::snprintf(text, sizeof text, "%u indices clipped to (%.9g, %.9g)-(%.9g, %.9g)",
                  command.elements, static_cast<double>(command.clip.x),
                  static_cast<double>(command.clip.y), static_cast<double>(command.clip.z),
                  static_cast<double>(command.clip.w));
    return text;
}

std::string counts(const DrawnFrame& drawn) {
    return std::to_string(drawn.lists) + " draw lists, " + std::to_string(drawn.vertices.size()) +
           " vertices, " + std::to_string(drawn.indices.size()) + " indices in " +
           std::to_string(drawn.commands.size()) + " commands";
}

} // namespace

std::optional<std::string> overlayFloorDifference() {
    OverlayOnUi overlay;
    LoadedPlugin loaded;
    centreBoxAndHoldStick(*loaded.plugin);
    OverlayFloor floor(*loaded.plugin);
    // The second frame of each, as the timed loops' frames follow others.
    for (int i = 0; i < 2; ++i) {
        overlay.frame();
        floor.frame();
    }
    const DrawnFrame drawn = drawnFrame(overlay.context().drawData());
    const DrawnFrame floorDrawn = drawnFrame(floor.context().drawData());
    if (drawn.vertices.empty()) {
        return "the overlay drew nothing";
    }
    if (drawn.lists != floorDrawn.lists || drawn.vertices.size() != floorDrawn.vertices.size() ||
        drawn.indices.size() != floorDrawn.indices.size() ||
        drawn.commands.size() != floorDrawn.commands.size()) {
        return "the overlay drew " + counts(drawn) + ", the floor " + counts(floorDrawn);
    }
    for (std::size_t i = 0; i < drawn.commands.size(); ++i) {
        const DrawnCommand& command = drawn.commands[i];
        const DrawnCommand& floorCommand = floorDrawn.commands[i];
        if (command.elements != floorCommand.elements || !same(command.clip, floorCommand.clip)) {
            return "draw command " + std::to_string(i) + ": the overlay's " + described(command) +
                   ", the floor's " + described(floorCommand);
        }
    }
    for (std::size_t i = 0; i < drawn.vertices.size(); ++i) {
        const ImDrawVert& vertex = drawn.vertices[i];
        const ImDrawVert& floorVertex = floorDrawn.vertices[i];
        if (!same(vertex.pos, floorVertex.pos) || !same(vertex.uv, floorVertex.uv) ||
            vertex.col != floorVertex.col) {
            return "vertex " + std::to_string(i) + " of " + std::to_string(drawn.vertices.size()) +
                   ": the overlay's " + described(vertex) + ", the floor's " +
                   described(floorVertex);
        }
    }
    if (drawn.indices != floorDrawn.indices) {
        return std::string("the overlay's and the floor's indices differ");
    }
    return std::nullopt;
}

void emptyWindowFrame(benchmark::State& state) {
    UiContext ui;
    const OverlaySizes sizes = overlaySizes(1, displayHeight, overlayCentreX, overlayCentreY);
    const auto frame = [&] {
        ui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(sizes.windowPos.x, sizes.windowPos.y));
            ImGui::SetNextWindowSize(ImVec2(sizes.windowSide, sizes.windowSide));
            ImGui::Begin("Empty", nullptr, overlayWindowFlags);
            ImGui::End();
        });
    };
    for (auto _ : state) {
        frame();
    }
    state.counters["allocations"] = allocationsPerCall(frame);
}

namespace {

// The bytes one save writes, for a floor to write again; null, and the benchmark skipped, if
// the save wrote nothing.
std::optional<std::string> bytesOfASave(benchmark::State& state, LoadedPlugin& loaded) {
    loaded.plugin->saveConfig();
    std::optional<std::string> bytes = readFile(loaded.folder.cfgFile());
    if (!bytes) {
        state.SkipWithError("saveConfig wrote no file");
    }
    return bytes;
}

} // namespace

void saveConfigOnce(benchmark::State& state) {
    LoadedPlugin loaded;
    for (auto _ : state) {
        loaded.plugin->saveConfig();
    }
    if (!readFile(loaded.folder.cfgFile())) {
        state.SkipWithError("saveConfig wrote no file");
    }
}

void writeFlushAndReplaceOnce(benchmark::State& state) {
    LoadedPlugin loaded;
    const std::optional<std::string> bytes = bytesOfASave(state, loaded);
    if (!bytes) {
        return;
    }
    const std::string path = loaded.folder.cfgFile().string();
    const std::string temporary = path + ".floor";
    const int folder =
        ::open(loaded.folder.cfgFile().parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (auto _ : state) {
        const int file = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const ssize_t written = ::write(file, bytes->data(), bytes->size());
        if (::fsync(file) != 0 || ::close(file) != 0 ||
            written != static_cast<ssize_t>(bytes->size()) ||
            ::rename(temporary.c_str(), path.c_str()) != 0 || ::fsync(folder) != 0) {
            state.SkipWithError("writing, flushing and replacing the file's bytes failed");
            break;
        }
    }
    ::close(folder);
}

void saveConfigInPlaceOnce(benchmark::State& state) {
    LoadedPlugin loaded;
    loaded.plugin->saveConfig();
    std::filesystem::create_hard_link(loaded.folder.cfgFile(),
                                      loaded.folder.path() / "cfg" / "varnix-backup.cfg");
    const auto inode = [&] {
        struct stat info {};
        ::stat(loaded.folder.cfgFile().c_str(), &info);
        return info.st_ino;
    };
    const ino_t before = inode();
    for (auto _ : state) {
        loaded.plugin->saveConfig();
    }
    if (inode() != before) {
        state.SkipWithError("saveConfig replaced the file instead of writing it in place");
    }
}

void writeBytesInPlaceOnce(benchmark::State& state) {
    LoadedPlugin loaded;
    const std::optional<std::string> bytes = bytesOfASave(state, loaded);
    if (!bytes) {
        return;
    }
    const std::string path = loaded.folder.cfgFile().string();
    const auto size = static_cast<off_t>(bytes->size());
    for (auto _ : state) {
        const int file = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        const ssize_t written = ::pwrite(file, bytes->data(), bytes->size(), 0);
        if (::ftruncate(file, size) != 0 || ::fsync(file) != 0 || ::close(file) != 0 ||
            written != static_cast<ssize_t>(bytes->size())) {
            state.SkipWithError("writing the configuration file's bytes in place failed");
            break;
        }
    }
}

namespace {

// The settings page with a loaded plugin's panel and the mouse on one of the panel's drags, found
// by moving the mouse down the page until Dear ImGui reports that drag hovered.
class DragOnSettingsPage {
public:
    explicit DragOnSettingsPage(benchmark::State& state)
        : loaded(std::make_unique<LoadedPlugin>()) {
        loaded->plugin->setUiContext(ui.address());
        const Setting& setting = *findSetting("varnixStickLocationSize");
        frame(ImVec2(-1, -1), false);
        const ImGuiWindow* page = ImGui::FindWindowByName(hostsim::HostUi::settingsWindowTitle);
        const ImGuiID id = ImHashStr(setting.label, 0, page->ID);
        const float x = page->Pos.x + page->WindowPadding.x + 20;
        for (float y = page->Pos.y; y < page->Pos.y + page->Size.y; ++y) {
            frame(ImVec2(x, y), false);
            if (GImGui->HoveredId == id) {
                control = ImVec2(x, y);
                return;
            }
        }
        state.SkipWithError("the drag was not found on the settings page");
    }

    ImVec2 controlAt(float offsetX) const { return ImVec2(control->x + offsetX, control->y); }
    bool found() const { return control.has_value(); }
    LoadedPlugin& plugin() { return *loaded; }
    // Another plugin, loaded afresh in a host folder of its own, in the last one's place on the
    // same page, where the drag stays.
    void replacePlugin() {
        loaded = std::make_unique<LoadedPlugin>();
        loaded->plugin->setUiContext(ui.address());
    }

    // One frame; true if the drag changed the setting in it.
    bool frame(ImVec2 mouse, bool down) {
        const Relaxed<float>& field = loaded->plugin->stickLocationSize;
        const float before = field.get();
        ui.setMouse(mouse, down);
        ui.frame([&] { settingsPage(*loaded->plugin); });
        return field.get() != before;
    }

private:
    UiContext ui;
    std::unique_ptr<LoadedPlugin> loaded;
    std::optional<ImVec2> control;
};

// Pressed on the drag, then held and moved to twenty and ten pixels right of the press on
// alternate frames, always past the drag threshold: at the drag's speed of 0.1 every frame
// changes the setting, and saves. Returns the changes per frame.
double dragEachFrame(benchmark::State& state, DragOnSettingsPage& page) {
    page.frame(page.controlAt(0), true);
    long changes = 0;
    bool right = true;
    for (auto _ : state) {
        changes += page.frame(page.controlAt(right ? 20 : 10), true) ? 1 : 0;
        right = !right;
    }
    const double perFrame = static_cast<double>(changes) / static_cast<double>(state.iterations());
    state.counters["changes"] = perFrame;
    return perFrame;
}

} // namespace

void settingsFrameWithDrag(benchmark::State& state) {
    DragOnSettingsPage page(state);
    if (!page.found()) {
        return;
    }
    dragEachFrame(state, page);
}

void settingsFrameWithoutChange(benchmark::State& state) {
    DragOnSettingsPage page(state);
    if (!page.found()) {
        return;
    }
    page.frame(page.controlAt(0), true);
    page.frame(page.controlAt(10), true);
    long changes = 0;
    for (auto _ : state) {
        changes += page.frame(page.controlAt(10), true) ? 1 : 0;
    }
    state.counters["changes"] =
        static_cast<double>(changes) / static_cast<double>(state.iterations());
}

void settingsFrameWithoutChangeAndBytesWritten(benchmark::State& state) {
    DragOnSettingsPage page(state);
    if (!page.found()) {
        return;
    }
    const std::optional<std::string> bytes = bytesOfASave(state, page.plugin());
    if (!bytes) {
        return;
    }
    const std::string path = page.plugin().folder.cfgFile().string();
    page.frame(page.controlAt(0), true);
    page.frame(page.controlAt(10), true);
    long changes = 0;
    for (auto _ : state) {
        changes += page.frame(page.controlAt(10), true) ? 1 : 0;
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const ssize_t written = ::write(file, bytes->data(), bytes->size());
        if (::close(file) != 0 || written != static_cast<ssize_t>(bytes->size())) {
            state.SkipWithError("writing the configuration file's bytes failed");
            return;
        }
    }
    if (changes != 0) {
        state.SkipWithError("the frames held still changed the setting");
    }
}

void settingsFrameWithDragBesideManyFiles(benchmark::State& state) {
    constexpr int otherFiles = 10000;
    DragOnSettingsPage page(state);
    if (!page.found()) {
        return;
    }
    const std::filesystem::path cfg = page.plugin().folder.cfgFolder();
    for (int i = 0; i < otherFiles; ++i) {
        std::ofstream(cfg / ("other-" + std::to_string(i)));
    }
    if (dragEachFrame(state, page) != 1) {
        state.SkipWithError("the drag did not change the setting on every frame");
    }
}

void settingsFrameEndingADrag(benchmark::State& state) {
    DragOnSettingsPage page(state);
    if (!page.found()) {
        return;
    }
    page.frame(page.controlAt(0), true);
    long changes = 0;
    bool right = true;
    for (auto _ : state) {
        state.PauseTiming();
        changes += page.frame(page.controlAt(right ? 20 : 10), true) ? 1 : 0;
        state.ResumeTiming();
        // Held where the drag's frame left the mouse: no change.
        changes += page.frame(page.controlAt(right ? 20 : 10), true) ? 1 : 0;
        right = !right;
    }
    state.counters["changes"] =
        static_cast<double>(changes) / static_cast<double>(state.iterations());
}

void onUnloadAfterDrag(benchmark::State& state) {
    DragOnSettingsPage page(state);
    if (!page.found()) {
        return;
    }
    bool everyDragChanged = true;
    float pressAt = 0;
    for (auto _ : state) {
        state.PauseTiming();
        page.replacePlugin();
        // Let go, pressed on the drag and moved: a drag's change, whose save is left for the end
        // of its burst. The presses alternate between two points further apart than a double
        // click's, so that each is a first click.
        pressAt = pressAt == 0 ? 20 : 0;
        page.frame(page.controlAt(pressAt), false);
        page.frame(page.controlAt(pressAt), true);
        everyDragChanged = page.frame(page.controlAt(pressAt + 20), true) && everyDragChanged;
        state.ResumeTiming();
        page.plugin().plugin->onUnload();
    }
    if (!everyDragChanged) {
        state.SkipWithError("a drag did not change the setting");
    }
}

namespace {

void writeCompleteConfigFile(const HostFolder& folder) {
    ConfigValues defaults;
    for (std::size_t row = 0; row < settingsTable.size(); ++row) {
        defaults[row] = settingsTable[row].defaultText;
    }
    std::ofstream(folder.cfgFile(), std::ios::binary) << formatConfig(defaults);
}

// A world and a plugin with its handles filled, not yet loaded.
struct UnloadedPlugin {
    explicit UnloadedPlugin(const HostFolder& folder)
        : world(folder.path()), plugin(std::make_shared<VarnixPlugin>()) {
        fillHandles(world, *plugin);
    }

    hostsim::World world;
    std::shared_ptr<VarnixPlugin> plugin;
};

void timeOnLoad(benchmark::State& state, const HostFolder& folder) {
    for (auto _ : state) {
        state.PauseTiming();
        auto unloaded = std::make_unique<UnloadedPlugin>(folder);
        state.ResumeTiming();
        unloaded->plugin->onLoad();
        state.PauseTiming();
        unloaded.reset();
        state.ResumeTiming();
    }
}

// Every save reads the texts of all the settings variables, and nothing else in onLoad reads
// one; so the configuration file's writes are those reads, traced, over the number of variables.
double writesPerOnLoad(const HostFolder& folder) {
    constexpr int loads = 10;
    long reads = 0;
    for (int i = 0; i < loads; ++i) {
        UnloadedPlugin unloaded(folder);
        unloaded.world.setTrace([&reads](std::string_view operation, std::string_view) {
            reads += operation == "CVarWrapper::getStringValue" ? 1 : 0;
        });
        unloaded.plugin->onLoad();
        unloaded.world.setTrace(nullptr);
    }
    return static_cast<double>(reads) / static_cast<double>(settingsTable.size()) / loads;
}

} // namespace

void onLoadWithConfigFile(benchmark::State& state) {
    const HostFolder folder;
    writeCompleteConfigFile(folder);
    timeOnLoad(state, folder);
    state.counters["writes"] = writesPerOnLoad(folder);
}

void onLoadWithoutConfigFile(benchmark::State& state) {
    const HostFolder folder;
    timeOnLoad(state, folder);
    if (std::filesystem::exists(folder.cfgFile())) {
        state.SkipWithError("onLoad without a configuration file wrote one");
    }
    state.counters["writes"] = writesPerOnLoad(folder);
}

} // namespace Varnix::bench
