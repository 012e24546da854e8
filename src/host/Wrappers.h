// Value handles to host and game objects. Each is obtained by value from a host call and
// released when it goes out of scope; the plugin never stores one.
#pragma once

#include "HostApi.h"
#include "Records.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

class HOST_SDK_API ActorWrapper {
public:
    explicit ActorWrapper(std::uintptr_t address);
    ActorWrapper(const ActorWrapper& other);
    ActorWrapper& operator=(const ActorWrapper& other);
    ~ActorWrapper();

    // True if the handle refers to a game object.
    explicit operator bool() const;
    // True if the handle refers to no game object.
    bool IsNull() const;

protected:
    std::uintptr_t memoryAddress; // the game object, 0 for none
};

class HOST_SDK_API PlayerControllerWrapper : public ActorWrapper {
public:
    using ActorWrapper::ActorWrapper;
    ControllerInput GetVehicleInput();
};

class HOST_SDK_API VehicleWrapper : public ActorWrapper {
public:
    using ActorWrapper::ActorWrapper;
    PlayerControllerWrapper GetPlayerController();
};

class HOST_SDK_API CarWrapper : public VehicleWrapper {
public:
    using VehicleWrapper::VehicleWrapper;
};

class HOST_SDK_API ServerWrapper : public ActorWrapper {
public:
    using ActorWrapper::ActorWrapper;
    // Nonzero once the match has ended.
    unsigned long GetbMatchEnded();
};

class HOST_SDK_API SettingsWrapper {
public:
    explicit SettingsWrapper(std::uintptr_t address);
    SettingsWrapper(const SettingsWrapper& other);
    SettingsWrapper& operator=(const SettingsWrapper& other);
    ~SettingsWrapper();

    GamepadSettings GetGamepadSettings();

private:
    std::uintptr_t memoryAddress;
};

// One settings variable of the host.
class HOST_SDK_API CVarWrapper {
public:
    explicit CVarWrapper(std::uintptr_t address);
    CVarWrapper(const CVarWrapper& other);
    CVarWrapper& operator=(const CVarWrapper& other);
    ~CVarWrapper();

    float getFloatValue();
    bool getBoolValue();
    LinearColor getColorValue();
    std::string getStringValue();

    void setValue(float value);
    void setValue(int value);
    void setValue(LinearColor value);

    // The closure runs after each change of the value; its text argument is the old value.
    void addOnValueChanged(std::function<void(std::string, CVarWrapper)> closure);

private:
    std::uintptr_t memoryAddress;
};

class HOST_SDK_API CVarManagerWrapper {
public:
    explicit CVarManagerWrapper(std::uintptr_t address);

    CVarWrapper registerCvar(std::string name, std::string defaultValue, std::string description,
                             bool searchable, bool hasMin, float min, bool hasMax, float max,
                             bool saveToCfg);
    CVarWrapper getCvar(std::string name);
    void executeCommand(std::string command, bool log);
    // Runs the lines of the file at path as console lines.
    void loadCfg(std::string path);

private:
    std::uintptr_t memoryAddress;
};

class HOST_SDK_API GameWrapper {
public:
    explicit GameWrapper(std::uintptr_t address);

    // Runs the closure on the host's schedule, at the start of its next frame.
    void Execute(std::function<void(GameWrapper*)> closure);
    // Runs the closure each time the game runs the named function.
    void HookEvent(std::string eventName, std::function<void(std::string eventName)> closure);
    std::filesystem::path GetBakkesModPath();

    SettingsWrapper GetSettings();
    CarWrapper GetLocalCar();
    bool IsInOnlineGame();
    ServerWrapper GetOnlineGame();
    ServerWrapper GetGameEventAsServer();

private:
    std::uintptr_t memoryAddress;
};
