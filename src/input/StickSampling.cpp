/*
 * Turns the local car's controller input into the stick position and deadzone shrink kept in the
 * plugin's fields, using the threshold that refreshDodgeThreshold last stored there.
 */
#include "input/StickSampling.h"

#include "VarnixPlugin.h"

#include <cmath>

namespace Varnix {

StickSample foldSample(float h, float v, float r, float dodgeThreshold) {
    StickSample sample{h, v, 0};
    if (h == 0) {
        // Taken as it is, without the clamp below, and the shrink stays 0 even for an r of 1.
        sample.stickX = r;
    } else if (std::fabs(r) >= 1) {
        // With h = 0.5, r = 1 sums to 1.5 and is stored as 1, while r = -1 gives -0.5; r = 0.4
        // never gets here and leaves 0.5.
        sample.stickX = h + r;
        if (sample.stickX >= 1) {
            sample.stickX = 1;
        }
        if (sample.stickX <= -1) {
            sample.stickX = -1;
        }
        sample.deadzoneShrink = dodgeThreshold;
    }
    return sample;
}

void samplePlayerInput(VarnixPlugin& plugin) {
    CarWrapper car = plugin.gameWrapperHandle->GetLocalCar();
    if (!car) {
        return;
    }
    PlayerControllerWrapper controller = car.GetPlayerController();
    if (!controller) {
        return;
    }
    const ControllerInput input = controller.GetVehicleInput();
    // Every host call is done before the first store, so a throwing one changes no field.
    const StickSample sample =
        foldSample(input.horizontal, input.vertical, input.fold, plugin.dodgeThreshold.get());
    plugin.stickX.set(sample.stickX);
    plugin.stickY.set(sample.stickY);
    plugin.deadzoneShrink.set(sample.deadzoneShrink);
}

void refreshDodgeThreshold(VarnixPlugin& plugin) {
    SettingsWrapper settings = plugin.gameWrapperHandle->GetSettings();
    // Leaves deadzoneShrink alone, so a changed threshold shows there only from the next sample
    // that folds.
    plugin.dodgeThreshold.set(settings.GetGamepadSettings().dodgeInputThreshold);
}

} // namespace Varnix
