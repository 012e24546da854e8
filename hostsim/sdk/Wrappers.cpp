// The handles of the host SDK library, each a thin door into the world its address points at.
#include "Wrappers.h"

#include "VariableText.h"
#include "WorldState.h"

#include <atomic>
#include <utility>

using hostsim::HostError;
using hostsim::ObjectKind;
using hostsim::ObjectRecord;
using hostsim::Variable;

namespace {

// One count for the whole process, not one per world. The counted handles add themselves in every
// constructor shown here and leave in their destructor. It is atomic so that handles may come and
// go on several threads, and relaxed because no other data is read on the strength of it.
std::atomic<long> liveHandleCount{0};

void handleCreated() {
    liveHandleCount.fetch_add(1, std::memory_order_relaxed);
}
void handleReleased() {
    liveHandleCount.fetch_sub(1, std::memory_order_relaxed);
}

// Traces the call of an operation of CVarManagerWrapper or GameWrapper, whose address is the
// world itself.
template <class ArgsText>
hostsim::World::State& worldFor(std::uintptr_t address, std::string_view operation,
                                ArgsText&& argsText) {
    // The address is cast back without any check of what lies there, so a handle must only be
    // built from the address of the matching record type.
    auto* world = hostsim::recordAt<hostsim::World::State>(address);
    // Checked before enter, which is itself a call on the world. A call on a null handle therefore
    // throws without leaving a trace or meeting an armed fault.
    if (!world) {
        throw HostError(std::string(operation) + " on a null handle");
    }
    // May throw when a fault is armed, so callers do their work only after this returns. The text
    // closure runs inside this call, if at all.
    world->enter(operation, std::forward<ArgsText>(argsText));
    return *world;
}

hostsim::World::State& worldFor(std::uintptr_t address, std::string_view operation) {
    return worldFor(address, operation, [] { return std::string(); });
}

// Traces the call, then checks that the handle refers to an object of the kind the operation
// needs.
ObjectRecord& objectFor(std::uintptr_t address, std::string_view operation,
                        bool (*fits)(ObjectKind)) {
    auto* object = hostsim::recordAt<ObjectRecord>(address);
    // A null address has no record and so no world to trace to. This differs from the Nothing
    // record, which has a world.
    if (!object) {
        throw HostError(std::string(operation) + " on a null handle");
    }
    // Comes before the checks of the kind, so a call that is about to be refused still appears in
    // the trace, and an armed fault is thrown ahead of the errors below.
    object->world->enter(operation);
    if (object->kind == ObjectKind::Nothing) {
        throw HostError(std::string(operation) + " on a handle that refers to no game object");
    }
    // The test comes from the caller because some operations accept more than one kind, as
    // ServerWrapper::GetbMatchEnded does.
    if (!fits(object->kind)) {
        throw HostError(std::string(operation) + " on a handle to another kind of object");
    }
    return *object;
}

// Traces the call with the variable's name and the given text, then checks that the variable is
// registered.
template <class ArgsText>
Variable& variableFor(std::uintptr_t address, std::string_view operation, ArgsText&& argsText) {
    auto* variable = hostsim::recordAt<Variable>(address);
    if (!variable) {
        throw HostError(std::string(operation) + " on a null handle");
    }
    // Built only while tracing. A variable named speed given the text 2 is traced as "speed 2";
    // with no extra text it is "speed", without a trailing space.
    variable->world->enter(operation, [&] {
        const std::string extra = argsText();
        return extra.empty() ? variable->name : variable->name + " " + extra;
    });
    // Getting a handle to an unknown name succeeds in getCvar; the error comes here, at the first
    // use, and names the variable.
    if (!variable->registered) {
        throw HostError(std::string(operation) + ": \"" + variable->name +
                        "\" is not a registered settings variable");
    }
    return *variable;
}

Variable& variableFor(std::uintptr_t address, std::string_view operation) {
    return variableFor(address, operation, [] { return std::string(); });
}

// The common end of the setValue overloads. Each has already turned its value into text, so the
// trace shows exactly the text that is stored, and all of them share one operation name.
void setVariableText(std::uintptr_t address, const std::string& text) {
    Variable& variable = variableFor(address, "CVarWrapper::setValue", [&] { return text; });
    variable.world->setText(variable, text);
}

} // namespace

long hostsim::World::liveHandles() {
    return liveHandleCount.load(std::memory_order_relaxed);
}

ActorWrapper::ActorWrapper(std::uintptr_t address) : memoryAddress(address) {
    handleCreated();
}

ActorWrapper::ActorWrapper(const ActorWrapper& other) : memoryAddress(other.memoryAddress) {
    handleCreated();
}

// The count stays as it is: both handles were counted when they were made, and each still leaves
// once when destroyed.
ActorWrapper& ActorWrapper::operator=(const ActorWrapper& other) {
    memoryAddress = other.memoryAddress;
    return *this;
}

ActorWrapper::~ActorWrapper() {
    handleReleased();
}

// Unlike the other operations, this answers false for a null address or the Nothing record instead
// of throwing. With a record behind it the call is still traced, so an armed fault can throw even
// from a plain if.
ActorWrapper::operator bool() const {
    auto* object = hostsim::recordAt<ObjectRecord>(memoryAddress);
    if (!object) {
        return false;
    }
    object->world->enter("ActorWrapper::operator bool");
    return object->kind != ObjectKind::Nothing;
}

// The opposite answer to operator bool, traced under its own name so that the two can be told
// apart and have faults armed separately.
bool ActorWrapper::IsNull() const {
    auto* object = hostsim::recordAt<ObjectRecord>(memoryAddress);
    if (!object) {
        return true;
    }
    object->world->enter("ActorWrapper::IsNull");
    return object->kind == ObjectKind::Nothing;
}

ControllerInput PlayerControllerWrapper::GetVehicleInput() {
    ObjectRecord& controller =
        objectFor(memoryAddress, "PlayerControllerWrapper::GetVehicleInput",
                  [](ObjectKind kind) { return kind == ObjectKind::Controller; });
    return controller.world->vehicleInput();
}

// Only the car is checked here. The new handle's own record is checked when that handle is used.
PlayerControllerWrapper VehicleWrapper::GetPlayerController() {
    ObjectRecord& car = objectFor(memoryAddress, "VehicleWrapper::GetPlayerController",
                                  [](ObjectKind kind) { return kind == ObjectKind::Car; });
    return PlayerControllerWrapper(hostsim::addressOf(car.world->playerController()));
}

unsigned long ServerWrapper::GetbMatchEnded() {
    ObjectRecord& server =
        objectFor(memoryAddress, "ServerWrapper::GetbMatchEnded", [](ObjectKind kind) {
            // Both kinds of server pass, and the record itself goes on to matchEnded, which can so
            // tell which of the two is asked about.
            return kind == ObjectKind::OfflineServer || kind == ObjectKind::OnlineServer;
        });
    return server.world->matchEnded(server) ? 1 : 0;
}

SettingsWrapper::SettingsWrapper(std::uintptr_t address) : memoryAddress(address) {
    handleCreated();
}

SettingsWrapper::SettingsWrapper(const SettingsWrapper& other)
    : memoryAddress(other.memoryAddress) {
    handleCreated();
}

SettingsWrapper& SettingsWrapper::operator=(const SettingsWrapper& other) {
    memoryAddress = other.memoryAddress;
    return *this;
}

SettingsWrapper::~SettingsWrapper() {
    handleReleased();
}

GamepadSettings SettingsWrapper::GetGamepadSettings() {
    ObjectRecord& settings =
        objectFor(memoryAddress, "SettingsWrapper::GetGamepadSettings",
                  [](ObjectKind kind) { return kind == ObjectKind::Settings; });
    return settings.world->gamepadSettings();
}

CVarWrapper::CVarWrapper(std::uintptr_t address) : memoryAddress(address) {
    handleCreated();
}

CVarWrapper::CVarWrapper(const CVarWrapper& other) : memoryAddress(other.memoryAddress) {
    handleCreated();
}

CVarWrapper& CVarWrapper::operator=(const CVarWrapper& other) {
    memoryAddress = other.memoryAddress;
    return *this;
}

CVarWrapper::~CVarWrapper() {
    handleReleased();
}

// The variable holds only text, so the number is read from a fresh copy of it at each call and
// follows every change.
float CVarWrapper::getFloatValue() {
    Variable& variable = variableFor(memoryAddress, "CVarWrapper::getFloatValue");
    return hostsim::readFloat(variable.world->text(variable));
}

bool CVarWrapper::getBoolValue() {
    Variable& variable = variableFor(memoryAddress, "CVarWrapper::getBoolValue");
    return hostsim::readBool(variable.world->text(variable));
}

LinearColor CVarWrapper::getColorValue() {
    Variable& variable = variableFor(memoryAddress, "CVarWrapper::getColorValue");
    return hostsim::readColor(variable.world->text(variable));
}

std::string CVarWrapper::getStringValue() {
    Variable& variable = variableFor(memoryAddress, "CVarWrapper::getStringValue");
    return variable.world->text(variable);
}

void CVarWrapper::setValue(float value) {
    setVariableText(memoryAddress, hostsim::floatText(value));
}

void CVarWrapper::setValue(int value) {
    setVariableText(memoryAddress, hostsim::intText(value));
}

void CVarWrapper::setValue(LinearColor value) {
    setVariableText(memoryAddress, hostsim::colorText(value));
}

// The trace carries the variable's name alone, as a closure has no text to show.
void CVarWrapper::addOnValueChanged(std::function<void(std::string, CVarWrapper)> closure) {
    Variable& variable = variableFor(memoryAddress, "CVarWrapper::addOnValueChanged");
    variable.world->addChangeClosure(variable, std::move(closure));
}

// This handle and GameWrapper do not join the live handle count, so neither their constructors nor
// liveHandles take notice of them.
CVarManagerWrapper::CVarManagerWrapper(std::uintptr_t address) : memoryAddress(address) {}

// Only the name and the default reach the world. The limits are not passed on, so nothing here
// holds a later value within them.
CVarWrapper CVarManagerWrapper::registerCvar(std::string name, std::string defaultValue,
                                             std::string /*description*/, bool /*searchable*/,
                                             bool /*hasMin*/, float /*min*/, bool /*hasMax*/,
                                             float /*max*/, bool /*saveToCfg*/) {
    auto& world = worldFor(memoryAddress, "CVarManagerWrapper::registerCvar",
                           [&] { return name + " " + defaultValue; });
    return CVarWrapper(hostsim::addressOf(world.registerVariable(name, defaultValue)));
}

// Does not throw for an unknown name: the handle then points at an unregistered record, which
// variableFor refuses on use.
CVarWrapper CVarManagerWrapper::getCvar(std::string name) {
    auto& world = worldFor(memoryAddress, "CVarManagerWrapper::getCvar", [&] { return name; });
    return CVarWrapper(hostsim::addressOf(world.lookUpVariable(name)));
}

// The log flag shows only in the trace, after the command, and does not change how the line is
// run.
void CVarManagerWrapper::executeCommand(std::string command, bool log) {
    auto& world = worldFor(memoryAddress, "CVarManagerWrapper::executeCommand",
                           [&] { return command + (log ? " true" : " false"); });
    world.runConsoleLine(command);
}

void CVarManagerWrapper::loadCfg(std::string path) {
    auto& world = worldFor(memoryAddress, "CVarManagerWrapper::loadCfg", [&] { return path; });
    world.loadCfg(path);
}

GameWrapper::GameWrapper(std::uintptr_t address) : memoryAddress(address) {}

// The closure is handed to the world's queue and not called here.
void GameWrapper::Execute(std::function<void(GameWrapper*)> closure) {
    auto& world = worldFor(memoryAddress, "GameWrapper::Execute");
    world.queue(std::move(closure));
}

void GameWrapper::HookEvent(std::string eventName, std::function<void(std::string)> closure) {
    // The trace text reads eventName by reference, so this must finish before the next line moves
    // the name away.
    auto& world = worldFor(memoryAddress, "GameWrapper::HookEvent", [&] { return eventName; });
    world.hook(std::move(eventName), std::move(closure));
}

std::filesystem::path GameWrapper::GetBakkesModPath() {
    auto& world = worldFor(memoryAddress, "GameWrapper::GetBakkesModPath");
    return world.hostFolder;
}

SettingsWrapper GameWrapper::GetSettings() {
    auto& world = worldFor(memoryAddress, "GameWrapper::GetSettings");
    // The settings record is a fixed member of the world, so unlike the car or the servers it
    // needs no lookup of the game's present state.
    return SettingsWrapper(hostsim::addressOf(world.settings));
}

// The record is chosen at this call and the handle keeps its address. A caller should test the
// handle before use, since it may refer to no object.
CarWrapper GameWrapper::GetLocalCar() {
    auto& world = worldFor(memoryAddress, "GameWrapper::GetLocalCar");
    return CarWrapper(hostsim::addressOf(world.localCar()));
}

bool GameWrapper::IsInOnlineGame() {
    auto& world = worldFor(memoryAddress, "GameWrapper::IsInOnlineGame");
    return world.isInOnlineGame();
}

ServerWrapper GameWrapper::GetOnlineGame() {
    auto& world = worldFor(memoryAddress, "GameWrapper::GetOnlineGame");
    return ServerWrapper(hostsim::addressOf(world.onlineGame()));
}

// Returns the same handle type as GetOnlineGame but asks the world a different question; the
// record's kind, not the handle's type, tells the servers apart.
ServerWrapper GameWrapper::GetGameEventAsServer() {
    auto& world = worldFor(memoryAddress, "GameWrapper::GetGameEventAsServer");
    return ServerWrapper(hostsim::addressOf(world.gameEventAsServer()));
}
