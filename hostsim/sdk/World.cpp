/*
 * Keeps the simulated host's variables, hooks, queued work and game objects in one State, which
 * World's methods and the plugin's handles share. Console lines, configuration files and
 * setVariable all change a variable through setText, which stores the text, runs the change
 * closures and then tells the observer. One mutex guards the shared data. Sinks, handlers and
 * closures are copied or moved out under it and called after it is released, so they may call back
 * into the world. Work given to queue waits until runExecuteQueue is called.
 */
#include "World.h"

#include "ConsoleLine.h"
#include "NarrowPath.h"
#include "TextLines.h"
#include "VariableText.h"
#include "WorldState.h"

#include <array>
#include <fstream>
#include <iostream>
#include <utility>

namespace hostsim {

namespace {

struct MenuCommand {
    std::string_view name;
    MenuVerb verb;
};
// Searched before the settings variables, so a variable with one of these names could not be set
// or printed from the console.
constexpr MenuCommand menuCommands[] = {
    {"openmenu", MenuVerb::Open}, {"closemenu", MenuVerb::Close}, {"togglemenu", MenuVerb::Toggle}};

// An empty std::function becomes a null pointer, so callers test one pointer to learn whether
// there is anything to call. Sharing lets a caller take the function out of the lock cheaply and
// keeps it alive during the call, even if a setter replaces it meanwhile.
template <class Value> std::shared_ptr<const Value> sharedCopy(Value value) {
    return value ? std::make_shared<const Value>(std::move(value)) : nullptr;
}

// Builds a new list instead of appending to the old one, because setText and deliverEvent walk a
// list after releasing the lock. A closure added during such a walk first runs at the next set or
// event.
template <class Closure>
ClosureList<Closure> withClosure(const ClosureList<Closure>& list, Closure closure) {
    auto extended = list ? std::make_shared<std::vector<Closure>>(*list)
                         : std::make_shared<std::vector<Closure>>();
    extended->push_back(std::move(closure));
    return extended;
}

// Runs each line of a configuration file's content as a console line.
void runLines(World::State& state, std::string_view content) {
    forEachLine(content,
                [&state](std::string_view line, std::size_t) { state.runConsoleLine(line); });
}

} // namespace

World::State::State(std::filesystem::path folder)
    : hostFolder(std::move(folder)),
      cvarManagerHandle(std::make_shared<CVarManagerWrapper>(addressOf(*this))),
      gameWrapperHandle(std::make_shared<GameWrapper>(addressOf(*this))),
      errorSink(
          sharedCopy<LineSink>([](std::string_view message) { std::cerr << message << '\n'; })),
      outputSink(sharedCopy<LineSink>([](std::string_view line) { std::cout << line << '\n'; })) {
    gamepad.dodgeInputThreshold = startingDodgeThreshold;
}

void World::State::trace(std::string_view operation, std::string_view args) {
    std::shared_ptr<const TraceSink> sink;
    {
        const std::lock_guard lock(mutex);
        sink = traceSink;
    }
    if (sink) {
        (*sink)(operation, args);
    }
}

void World::State::throwIfArmed(std::string_view operation) {
    {
        const std::lock_guard lock(mutex);
        const auto armed = faults.find(operation);
        if (armed == faults.end()) {
            return;
        }
        // Removed before the throw, so the same arming cannot fail a second call; the counter that
        // failNext raised goes down with it.
        faults.erase(armed);
        armedFaults.fetch_sub(1, std::memory_order_relaxed);
    }
    throw HostFault(std::string(operation) + ": failed as armed by failNext");
}

void World::State::report(std::string_view message) {
    send(errorSink, message);
}

void World::State::print(std::string_view line) {
    send(outputSink, line);
}

void World::State::changed() {
    std::shared_ptr<const ChangeObserver> observer;
    {
        const std::lock_guard lock(mutex);
        observer = changeObserver;
    }
    if (observer) {
        (*observer)();
    }
}

// Takes the State member itself by reference, not a copy, because a setter may replace it at any
// time: the pointer may be read only under the lock, which report and print do not hold.
void World::State::send(const std::shared_ptr<const LineSink>& to, std::string_view line) {
    std::shared_ptr<const LineSink> sink;
    {
        const std::lock_guard lock(mutex);
        sink = to;
    }
    if (sink) {
        (*sink)(line);
    }
}

Variable& World::State::registerVariable(const std::string& name, const std::string& defaultText) {
    const std::lock_guard lock(mutex);
    auto& slot = variables[name];
    if (!slot) {
        slot.reset(new Variable{this, name, true, defaultText, nullptr});
        // The map's slot owns the variable and registrationOrder only points to it, so an entry
        // must never leave the map while the order still names it.
        registrationOrder.push_back(slot.get());
    }
    return *slot;
}

Variable& World::State::lookUpVariable(const std::string& name) {
    const std::lock_guard lock(mutex);
    if (const auto found = variables.find(name); found != variables.end()) {
        return *found->second;
    }
    // Kept apart from the registered variables, so a handle given out for an unknown name stays
    // unregistered even when registerVariable adds that name later. Repeated lookups of the name
    // share one placeholder.
    auto& slot = unknownVariables[name];
    if (!slot) {
        slot.reset(new Variable{this, name, false, {}, nullptr});
    }
    return *slot;
}

Variable* World::State::findRegistered(std::string_view name) {
    const std::lock_guard lock(mutex);
    const auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.get();
}

// Returns a copy, since another thread's setText may replace the text as soon as the lock is
// released.
std::string World::State::text(const Variable& variable) {
    const std::lock_guard lock(mutex);
    return variable.text;
}

void World::State::setText(Variable& variable, std::string newText) {
    ClosureList<ChangeClosure> closures;
    {
        const std::lock_guard lock(mutex);
        // After the swap newText holds the previous text, which the closures receive: a set from
        // "1.0" to "1.5" passes them "1.0", while the variable behind the handle already holds
        // "1.5".
        std::swap(variable.text, newText);
        closures = variable.changeClosures;
    }
    if (closures) {
        for (const auto& closure : *closures) {
            closure(newText, CVarWrapper(addressOf(variable)));
        }
    }
    // Not reached when a closure throws: the closures after it are skipped too, but the new text
    // stays stored.
    changed();
}

void World::State::addChangeClosure(Variable& variable, ChangeClosure closure) {
    const std::lock_guard lock(mutex);
    variable.changeClosures = withClosure(variable.changeClosures, std::move(closure));
}

void World::State::runConsoleLine(std::string_view line) {
    for (const auto& command : splitConsoleLine(line)) {
        runCommand(command.words, command.text);
    }
}

// Needs at least one word, which splitConsoleLine ensures by leaving out commands without words.
// Menu verbs are tried first, then registered variables, and what fits neither is reported.
void World::State::runCommand(const std::vector<std::string>& words, std::string_view commandText) {
    for (const auto& menuCommand : menuCommands) {
        if (words.front() != menuCommand.name) {
            continue;
        }
        if (words.size() != 2) {
            report(std::string(menuCommand.name) + " takes one menu name: \"" +
                   std::string(commandText) + "\"");
            return;
        }
        std::shared_ptr<const MenuHandler> handler;
        {
            const std::lock_guard lock(mutex);
            handler = menuHandler;
        }
        // With no handler set, no window can have the name, so both cases give the same report.
        if (!handler || !(*handler)(menuCommand.verb, words[1])) {
            report("no window has the menu name \"" + words[1] + "\"");
        }
        return;
    }
    if (Variable* variable = findRegistered(words[0])) {
        if (words.size() == 1) {
            print(configLine(words[0], text(*variable)));
        } else if (words.size() == 2) {
            setText(*variable, words[1]);
        } else {
            report(words[0] + " takes one value, in double quotes if it holds spaces: \"" +
                   std::string(commandText) + "\"");
        }
        return;
    }
    // A tab is no separator: the variable's name and its value are one word.
    if (const std::size_t tab = words[0].find('\t');
        words.size() == 1 && tab != std::string::npos && findRegistered(words[0].substr(0, tab))) {
        // For "varnixScale", a tab and "1.5", the tab is at index 11 and the 11 characters before
        // it name a registered variable. A word whose part before the tab names none is reported
        // as an unknown command below.
        report(words[0].substr(0, tab) + " takes its value after a space, not a tab: \"" +
               std::string(commandText) + "\"");
        return;
    }
    report("unknown command \"" + std::string(commandText) + "\"");
}

void World::State::loadCfg(const std::string& path) {
    CfgReading reading = CfgReading::WholeFileFirst;
    {
        const std::lock_guard lock(mutex);
        reading = cfgReading;
    }
    if (reading == CfgReading::WholeFileFirst) {
        loadCfgWhole(path);
    } else {
        loadCfgLineByLine(path);
    }
}

std::ifstream World::State::openCfg(const std::string& path) {
    std::ifstream file;
    if (const std::optional<std::filesystem::path> filePath = pathFromNarrowText(path)) {
        // Binary mode makes offsets count bytes, as loadCfgLineByLine needs, and leaves each CR LF
        // for forEachLine to handle. Text that is invalid in its code page leaves the stream
        // closed, so it gets the same report as a file that is not there.
        file.open(*filePath, std::ios::binary);
    }
    if (!file.is_open()) {
        report("loadCfg: cannot open \"" + path + "\"");
    }
    return file;
}

void World::State::loadCfgWhole(const std::string& path) {
    std::ifstream file = openCfg(path);
    if (!file.is_open()) {
        return;
    }
    std::string content;
    std::array<char, 4096> buffer{};
    // The last, short read sets the fail bit yet delivers bytes, so gcount must be asked as well:
    // a 5000-byte file comes as 4096 bytes, then 904, then 0, which ends the loop.
    while (file.read(buffer.data(), buffer.size()) || file.gcount() > 0) {
        content.append(buffer.data(), static_cast<std::size_t>(file.gcount()));
    }
    // Reaching the end sets only the end and fail bits, so bad() singles out a real read error.
    // Nothing of a partly read file is run.
    if (file.bad()) {
        report("loadCfg: cannot read \"" + path + "\"");
        return;
    }
    // Closed before the lines run, so that code they set off does not find the file still held
    // open here.
    file.close();
    runLines(*this, content);
}

void World::State::loadCfgLineByLine(const std::string& path) {
    // Opens the file again for every line, so each line is read as the file is at that moment.
    std::streamoff offset = 0;
    for (;;) {
        std::ifstream file = openCfg(path);
        if (!file.is_open()) {
            return;
        }
        std::string line;
        // This is also the normal end for a file whose last line has an LF: the offset is then the
        // file's size and getline finds nothing. A file that has shrunk below the offset ends the
        // same way.
        if (!file.seekg(offset) || !std::getline(file, line)) {
            return;
        }
        // getline meets the end of the file only on a line without an LF, and tellg would then
        // give -1, so it is not asked. For "a 1", LF, "b 2" the offset goes from 0 to 4, and the
        // second read is the last.
        const bool last = file.eof();
        offset = last ? 0 : static_cast<std::streamoff>(file.tellg());
        file.close();
        runLines(*this, line);
        if (last) {
            return;
        }
    }
}

void World::State::hook(std::string eventName, HookClosure closure) {
    const std::lock_guard lock(mutex);
    auto& list = hooks[std::move(eventName)];
    list = withClosure(list, std::move(closure));
}

void World::State::deliverEvent(std::string_view eventName) {
    ClosureList<HookClosure> closures;
    {
        const std::lock_guard lock(mutex);
        const auto found = hooks.find(eventName);
        if (found == hooks.end()) {
            return;
        }
        closures = found->second;
    }
    // A closure that throws ends the delivery, so those hooked after it miss this event.
    for (const auto& closure : *closures) {
        closure(std::string(eventName));
    }
}

void World::State::queue(QueuedClosure closure) {
    {
        const std::lock_guard lock(mutex);
        executeQueue.push_back(std::move(closure));
    }
    changed();
}

void World::State::runExecuteQueue() {
    std::size_t pending = 0;
    {
        const std::lock_guard lock(mutex);
        // The count is fixed before the first closure runs, so a closure that queues itself again
        // runs once per call and cannot keep this loop going.
        pending = executeQueue.size();
    }
    for (; pending > 0; --pending) {
        QueuedClosure closure;
        {
            const std::lock_guard lock(mutex);
            // The count may be out of date by now: a closure may have called dropClosures, or
            // another thread may have run part of the queue.
            if (executeQueue.empty()) {
                return;
            }
            // Taken off the queue before it runs, so a closure that throws is not tried again,
            // while the ones behind it keep their places.
            closure = std::move(executeQueue.front());
            executeQueue.pop_front();
        }
        closure(gameWrapperHandle.get());
    }
}

ObjectRecord& World::State::localCar() {
    const std::lock_guard lock(mutex);
    // A car without a controller is still a car: under NoController this gives the car's record,
    // while playerController gives the empty one.
    return carState == CarState::None ? nothing : car;
}

ObjectRecord& World::State::playerController() {
    const std::lock_guard lock(mutex);
    return carState == CarState::Present ? controller : nothing;
}

ObjectRecord& World::State::onlineGame() {
    const std::lock_guard lock(mutex);
    return matchState == MatchState::Online ? onlineServer : nothing;
}

ObjectRecord& World::State::gameEventAsServer() {
    const std::lock_guard lock(mutex);
    // An ended match keeps its server within reach; matchEnded tells it from a running one.
    const bool offline = matchState == MatchState::Offline || matchState == MatchState::Ended;
    return offline ? offlineServer : nothing;
}

bool World::State::isInOnlineGame() {
    const std::lock_guard lock(mutex);
    return matchState == MatchState::Online;
}

bool World::State::matchEnded(const ObjectRecord& server) {
    const std::lock_guard lock(mutex);
    // The kind test keeps the online server's record, or the empty one, from answering for the
    // offline match.
    return server.kind == ObjectKind::OfflineServer && matchState == MatchState::Ended;
}

ControllerInput World::State::vehicleInput() {
    const std::lock_guard lock(mutex);
    return input;
}

GamepadSettings World::State::gamepadSettings() {
    const std::lock_guard lock(mutex);
    return gamepad;
}

World::World(std::filesystem::path hostFolder) : state(new State(std::move(hostFolder))) {}

World::~World() {
    delete state;
}

std::shared_ptr<CVarManagerWrapper> World::cvarManager() {
    return state->cvarManagerHandle;
}

std::shared_ptr<GameWrapper> World::gameWrapper() {
    return state->gameWrapperHandle;
}

const std::filesystem::path& World::hostFolder() const {
    return state->hostFolder;
}

void World::runConsoleLine(std::string_view line) {
    state->runConsoleLine(line);
}

void World::setMenuHandler(MenuHandler handler) {
    // Copied before the lock is taken, which keeps the allocation outside it. An empty handler is
    // stored as null, and runCommand then reports each menu name as unknown.
    auto shared = sharedCopy<MenuHandler>(std::move(handler));
    const std::lock_guard lock(state->mutex);
    state->menuHandler = std::move(shared);
}

void World::setErrorSink(LineSink sink) {
    auto shared = sharedCopy<LineSink>(std::move(sink));
    const std::lock_guard lock(state->mutex);
    state->errorSink = std::move(shared);
}

void World::setChangeObserver(ChangeObserver observer) {
    auto shared = sharedCopy<ChangeObserver>(std::move(observer));
    const std::lock_guard lock(state->mutex);
    state->changeObserver = std::move(shared);
}

void World::setOutputSink(LineSink sink) {
    auto shared = sharedCopy<LineSink>(std::move(sink));
    const std::lock_guard lock(state->mutex);
    state->outputSink = std::move(shared);
}

std::optional<std::string> World::variableText(std::string_view name) const {
    Variable* variable = state->findRegistered(name);
    if (!variable) {
        return std::nullopt;
    }
    // findRegistered and text each take the lock themselves, so it must not be held here.
    return state->text(*variable);
}

bool World::setVariable(std::string_view name, std::string_view text) {
    Variable* variable = state->findRegistered(name);
    if (!variable) {
        return false;
    }
    state->setText(*variable, std::string(text));
    return true;
}

std::vector<std::string> World::variableNames() const {
    const std::lock_guard lock(state->mutex);
    std::vector<std::string> names;
    names.reserve(state->registrationOrder.size());
    for (const Variable* variable : state->registrationOrder) {
        names.push_back(variable->name);
    }
    return names;
}

void World::setCfgReading(CfgReading reading) {
    const std::lock_guard lock(state->mutex);
    state->cfgReading = reading;
}

void World::deliverEvent(std::string_view eventName) {
    state->deliverEvent(eventName);
}

std::size_t World::hookCount(std::string_view eventName) const {
    const std::lock_guard lock(state->mutex);
    const auto found = state->hooks.find(eventName);
    return found == state->hooks.end() ? 0 : found->second->size();
}

void World::runExecuteQueue() {
    state->runExecuteQueue();
}

std::size_t World::queuedClosures() const {
    const std::lock_guard lock(state->mutex);
    return state->executeQueue.size();
}

void World::dropClosures() {
    // Moved out under the lock and destroyed after it: destroying a closure may run plugin code.
    std::vector<ClosureList<ChangeClosure>> changeClosures;
    std::map<std::string, ClosureList<HookClosure>, std::less<>> hooks;
    std::deque<QueuedClosure> queued;
    {
        const std::lock_guard lock(state->mutex);
        for (auto& entry : state->variables) {
            // Only the closures go: the variables keep their names and texts, and
            // registrationOrder stays valid.
            changeClosures.push_back(std::move(entry.second->changeClosures));
            entry.second->changeClosures = nullptr;
        }
        // Swapping with empty containers clears the world's own without destroying a closure while
        // the lock is held.
        hooks.swap(state->hooks);
        queued.swap(state->executeQueue);
    }
}

void World::setMatch(MatchState match) {
    const std::lock_guard lock(state->mutex);
    state->matchState = match;
}

MatchState World::match() const {
    const std::lock_guard lock(state->mutex);
    return state->matchState;
}

void World::setCar(CarState car) {
    const std::lock_guard lock(state->mutex);
    // Only the choice of record changes: localCar and playerController test this state at each
    // call, and the car's own record is left as it is.
    state->carState = car;
}

CarState World::car() const {
    const std::lock_guard lock(state->mutex);
    return state->carState;
}

void World::setInput(const ControllerInput& input) {
    const std::lock_guard lock(state->mutex);
    state->input = input;
}

ControllerInput World::input() const {
    const std::lock_guard lock(state->mutex);
    return state->input;
}

void World::setGamepadSettings(const GamepadSettings& settings) {
    const std::lock_guard lock(state->mutex);
    state->gamepad = settings;
}

GamepadSettings World::gamepadSettings() const {
    const std::lock_guard lock(state->mutex);
    return state->gamepad;
}

void World::setTrace(TraceSink trace) {
    auto shared = sharedCopy<TraceSink>(std::move(trace));
    const std::lock_guard lock(state->mutex);
    // The flag mirrors whether a sink is set. trace reads the sink itself under the lock and does
    // nothing when it is null, so a call made on an outdated flag does no harm.
    state->tracing.store(shared != nullptr, std::memory_order_relaxed);
    state->traceSink = std::move(shared);
}

void World::failNext(std::string operation) {
    const std::lock_guard lock(state->mutex);
    state->faults.insert(std::move(operation));
    // Raised under the same lock as the insertion, as throwIfArmed lowers it under the lock when
    // it removes an entry.
    state->armedFaults.fetch_add(1, std::memory_order_relaxed);
}

} // namespace hostsim
