#include "VarnixPlugin.h"
#include "settings/SettingsTable.h"
#include "ui/ImGuiRelease.h"
#include "ui/OverlayLayout.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <variant>

namespace Varnix {

namespace {

// The panel's lines. Each control names its settings row, found while compiling from the field
// it edits, so a control on a field of another kind, or on one without a variable, fails the
// build.
struct Drag {
    std::size_t row;
    Relaxed<float> VarnixPlugin::*field;
    float speed; // change of the value per pixel of mouse movement
    const char* format;
    Range bounds;                           // unless boundsOf is given
    Range (*boundsOf)(const VarnixPlugin&); // bounds from the fields at each call, or null
};
struct Checkbox {
    std::size_t row;
    Relaxed<bool> VarnixPlugin::*field;
};
struct ColorEdit {
    std::size_t row;
    RelaxedColor VarnixPlugin::*field;
};
struct FinalScaleText {};
struct FooterText {
    const char* text;
};

struct PanelLine {
    std::variant<Drag, Checkbox, ColorEdit, FinalScaleText, FooterText> control;
    Relaxed<bool> VarnixPlugin::*shownWhile = nullptr; // drawn only while set; null: always
};

consteval PanelLine drag(Relaxed<float> VarnixPlugin::*field, float speed, const char* format,
                         Range bounds) {
    return {Drag{settingRow(field), field, speed, format, bounds, nullptr}};
}
consteval PanelLine drag(Relaxed<float> VarnixPlugin::*field, float speed, const char* format,
                         Range (*boundsOf)(const VarnixPlugin&)) {
    return {Drag{settingRow(field), field, speed, format, {}, boundsOf}};
}
consteval PanelLine checkbox(Relaxed<bool> VarnixPlugin::*field) {
    return {Checkbox{settingRow(field), field}};
}
consteval PanelLine colorEdit(RelaxedColor VarnixPlugin::*field) {
    return {ColorEdit{settingRow(field), field}};
}
consteval PanelLine shownWhile(Relaxed<bool> VarnixPlugin::*flag, PanelLine line) {
    line.shownWhile = flag;
    return line;
}

// The position ranges follow the overlay's last drawn frame.
PositionBounds positionBoundsOf(const VarnixPlugin& plugin) {
    return positionBounds(plugin.finalScale.get(), plugin.displayWidth.get(),
                          plugin.displayHeight.get(), plugin.windowWidth.get(),
                          plugin.showNums.get());
}
Range xBounds(const VarnixPlugin& plugin) {
    return positionBoundsOf(plugin).x;
}
Range yBounds(const VarnixPlugin& plugin) {
    return positionBoundsOf(plugin).y;
}

// In drawing order.
constexpr std::array<PanelLine, 13> panelLines{{
    drag(&VarnixPlugin::winXPos, 1, "%.1f", xBounds),
    drag(&VarnixPlugin::winYPos, 1, "%.1f", yBounds),
    drag(&VarnixPlugin::scale, 0.1f, "%.1f", Range{1, 10}),
    {FinalScaleText{}},
    drag(&VarnixPlugin::stickLocationSize, 0.1f, "%.1f", Range{1, 100}),
    checkbox(&VarnixPlugin::showDodgeDeadzoneBorder),
    shownWhile(&VarnixPlugin::showDodgeDeadzoneBorder,
               drag(&VarnixPlugin::dodgeDeadzoneBorderThickness, 0.1f, "%.1f", Range{0.1f, 10})),
    checkbox(&VarnixPlugin::showNums),
    drag(&VarnixPlugin::dodgeDeadzoneCrossedAlpha, 0.01f, "%.2f", Range{0, 1}),
    colorEdit(&VarnixPlugin::stickBorderColor),
    colorEdit(&VarnixPlugin::stickLocationColor),
    colorEdit(&VarnixPlugin::dodgeDeadzoneColor),
    {FooterText{"Varnix plugin settings"}},
}};

consteval bool everySettingHasOneControl() {
    std::array<int, settingsTable.size()> controls{};
    for (const PanelLine& line : panelLines) {
        std::visit(
            [&controls](const auto& control) {
                if constexpr (requires { control.row; }) {
                    ++controls[control.row];
                }
            },
            line.control);
    }
    return std::ranges::all_of(controls, [](int count) { return count == 1; });
}
static_assert(everySettingHasOneControl(), "every settings variable needs exactly one control");

// A page drawn before the host has filled the handles has no variables to hand an edit to: the
// edit is dropped, so the field stays as its variable will start.
bool variablesReachable(const VarnixPlugin& plugin) {
    return plugin.cvarManagerHandle != nullptr;
}

// Hands a field's new value to its settings variable, whose change closure stores it again and
// saves the file.
template <class Value> void setVariable(const VarnixPlugin& plugin, std::size_t row, Value value) {
    CVarWrapper variable = plugin.cvarManagerHandle->getCvar(std::string(settingsTable[row].name));
    variable.setValue(value);
}

// The controls edit a copy of their field and store it back when they report a change, which is
// the same as editing the field while the field stays a relaxed atomic.
struct LineDrawer {
    VarnixPlugin& plugin;

    void operator()(const Drag& line) const {
        Relaxed<float>& field = plugin.*line.field;
        const Range bounds = line.boundsOf != nullptr ? line.boundsOf(plugin) : line.bounds;
        float value = field.get();
        if (linearDragFloat(settingsTable[line.row].label, &value, line.speed, bounds.lower,
                            bounds.upper, line.format) &&
            variablesReachable(plugin)) {
            field.set(value);
            setVariable(plugin, line.row, field.get());
        }
    }
    void operator()(const Checkbox& line) const {
        Relaxed<bool>& field = plugin.*line.field;
        bool value = field.get();
        if (ImGui::Checkbox(settingsTable[line.row].label, &value) && variablesReachable(plugin)) {
            field.set(value);
            setVariable(plugin, line.row, field.get() ? 1 : 0);
        }
    }
    void operator()(const ColorEdit& line) const {
        RelaxedColor& field = plugin.*line.field;
        const LinearColor color = field.get();
        float components[4] = {color.R, color.G, color.B, color.A};
        if (ImGui::ColorEdit4(settingsTable[line.row].label, components, colorEditFlags) &&
            variablesReachable(plugin)) {
            field.set({components[0], components[1], components[2], components[3]});
            setVariable(plugin, line.row, field.get());
        }
    }
    // "%f" of the value widened to double, whatever the process locale.
    void operator()(FinalScaleText) const {
        const double finalScale = static_cast<double>(plugin.finalScale.get());
        ImGui::Text("%s", fixedText("Final scale: ", finalScale, 6).data());
    }
    void operator()(const FooterText& line) const { ImGui::TextUnformatted(line.text); }
};

} // namespace

void VarnixPlugin::renderSettingsPanel() {
    {
        const ConfigStore::UiCall call(configStore);
        for (const PanelLine& line : panelLines) {
            // Read when the line is reached, so a checkbox above shows or hides it in the same
            // frame.
            if (line.shownWhile == nullptr || (this->*line.shownWhile).get()) {
                std::visit(LineDrawer{*this}, line.control);
            }
        }
    }
    configStore.uiCallEnds(UiEntry::SettingsPanel);
}

} // namespace Varnix
