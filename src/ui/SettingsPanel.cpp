#include "VarnixPlugin.h"
#include "settings/SettingsTable.h"
#include "ui/OverlayLayout.h"

#include <imgui.h>

#include <string>

namespace Varnix {

namespace {

constexpr ImGuiColorEditFlags colorEditFlags =
    ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_AlphaBar;
static_assert(colorEditFlags == 65568);

const Setting& row(std::string_view name) {
    return *findSetting(name);
}

// Hands a field's new value to its settings variable, whose change closure stores it again and
// saves the file.
void setVariable(VarnixPlugin& plugin, const Setting& setting) {
    CVarWrapper variable = plugin.cvarManagerHandle->getCvar(std::string(setting.name));
    struct Setter {
        VarnixPlugin& plugin;
        CVarWrapper& variable;
        void operator()(Relaxed<float> VarnixPlugin::*field) const {
            variable.setValue((plugin.*field).get());
        }
        void operator()(Relaxed<bool> VarnixPlugin::*field) const {
            variable.setValue((plugin.*field).get() ? 1 : 0);
        }
        void operator()(RelaxedColor VarnixPlugin::*field) const {
            variable.setValue((plugin.*field).get());
        }
    };
    std::visit(Setter{plugin, variable}, setting.field);
}

// The controls edit a copy of their field and store it back when they report a change, which is
// the same as editing the field while the field stays a relaxed atomic.
void drag(VarnixPlugin& plugin, const Setting& setting, float speed, float lower, float upper,
          const char* format) {
    Relaxed<float>& field = plugin.*std::get<Relaxed<float> VarnixPlugin::*>(setting.field);
    float value = field.get();
    if (ImGui::DragFloat(setting.label, &value, speed, lower, upper, format, 0)) {
        field.set(value);
        setVariable(plugin, setting);
    }
}

void checkbox(VarnixPlugin& plugin, const Setting& setting) {
    Relaxed<bool>& field = plugin.*std::get<Relaxed<bool> VarnixPlugin::*>(setting.field);
    bool value = field.get();
    if (ImGui::Checkbox(setting.label, &value)) {
        field.set(value);
        setVariable(plugin, setting);
    }
}

void colorEdit(VarnixPlugin& plugin, const Setting& setting) {
    RelaxedColor& field = plugin.*std::get<RelaxedColor VarnixPlugin::*>(setting.field);
    const LinearColor color = field.get();
    float components[4] = {color.R, color.G, color.B, color.A};
    if (ImGui::ColorEdit4(setting.label, components, colorEditFlags)) {
        field.set({components[0], components[1], components[2], components[3]});
        setVariable(plugin, setting);
    }
}

// "%f" of the value widened to double, whatever the process locale.
void finalScaleLine(float finalScale) {
    ImGui::Text("%s", fixedText("Final scale: ", static_cast<double>(finalScale), 6).data());
}

} // namespace

void VarnixPlugin::renderSettingsPanel() {
    static const Setting& winX = row("varnixWinXPos");
    static const Setting& winY = row("varnixWinYPos");
    static const Setting& scaleRow = row("varnixScale");
    static const Setting& locationSize = row("varnixStickLocationSize");
    static const Setting& showBorder = row("varnixShowDodgeDeadzoneBorder");
    static const Setting& borderThickness = row("varnixDodgeDeadzoneBorderThickness");
    static const Setting& showNumbers = row("varnixShowNums");
    static const Setting& crossedAlpha = row("varnixDodgeDeadzoneCrossedAlpha");
    static const Setting& borderColor = row("varnixStickBorderColor");
    static const Setting& locationColor = row("varnixStickLocationColor");
    static const Setting& deadzoneColor = row("varnixDodgeDeadzoneColor");

    // The bounds come from the overlay's last drawn frame and are passed as computed, even
    // reversed.
    const PositionBounds bounds =
        positionBounds(finalScale.get(), displayWidth.get(), displayHeight.get(), windowWidth.get(),
                       showNums.get());
    drag(*this, winX, 1, bounds.x.lower, bounds.x.upper, "%.1f");
    drag(*this, winY, 1, bounds.y.lower, bounds.y.upper, "%.1f");
    drag(*this, scaleRow, 0.1f, 1, 10, "%.1f");
    finalScaleLine(finalScale.get());
    drag(*this, locationSize, 0.1f, 1, 100, "%.1f");
    checkbox(*this, showBorder);
    if (showDodgeDeadzoneBorder.get()) {
        drag(*this, borderThickness, 0.1f, 0.1f, 10, "%.1f");
    }
    checkbox(*this, showNumbers);
    drag(*this, crossedAlpha, 0.01f, 0, 1, "%.2f");
    colorEdit(*this, borderColor);
    colorEdit(*this, locationColor);
    colorEdit(*this, deadzoneColor);
    ImGui::TextUnformatted("Varnix plugin settings");
}

} // namespace Varnix
