// The world's data and the operations that World and the handles of Wrappers.cpp share. Private
// to pluginsdk: the host side goes through World, the plugin through the handles.
//
// A handle's address points at one of the records below: CVarManagerWrapper and GameWrapper at
// the State itself, CVarWrapper at a Variable, every other handle at an ObjectRecord. Records
// never move while their world lives, so addresses stay valid.
#pragma once

#include "World.h"

#include <atomic>
#include <cstddef>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace hostsim {

using ChangeClosure = std::function<void(std::string, CVarWrapper)>;
using HookClosure = std::function<void(std::string)>;
using QueuedClosure = std::function<void(GameWrapper*)>;

// The closure lists are copied on write, so that running them takes one pointer copy under the
// lock and the closures then run with no lock held.
template <class Closure> using ClosureList = std::shared_ptr<const std::vector<Closure>>;

enum class ObjectKind { Nothing, Car, Controller, OfflineServer, OnlineServer, Settings };

// A game object a handle can refer to. Handles that refer to no object point at the world's
// Nothing record, so that their use is still traced.
struct ObjectRecord {
    World::State* world;
    ObjectKind kind;
};

struct Variable {
    World::State* world;
    const std::string name;
    const bool registered; // false for the records behind getCvar of an unknown name
    std::string text;      // guarded by the world's mutex
    ClosureList<ChangeClosure> changeClosures; // guarded by the world's mutex
};

template <class Record> std::uintptr_t addressOf(Record& record) {
    return reinterpret_cast<std::uintptr_t>(&record);
}

template <class Record> Record* recordAt(std::uintptr_t address) {
    return reinterpret_cast<Record*>(address);
}

struct World::State {
    explicit State(std::filesystem::path folder);

    // Every operation of a handle starts here: the trace sees the call, then an armed fault
    // throws. The arguments' text is built only while a trace sink is set.
    void enter(std::string_view operation) {
        enter(operation, [] { return std::string(); });
    }
    template <class ArgsText> void enter(std::string_view operation, ArgsText&& argsText) {
        if (tracing.load(std::memory_order_relaxed)) {
            trace(operation, argsText());
        }
        if (armedFaults.load(std::memory_order_relaxed) != 0) {
            throwIfArmed(operation);
        }
    }
    void trace(std::string_view operation, std::string_view args);
    void throwIfArmed(std::string_view operation);
    void report(std::string_view message);
    // A line the console prints, such as a variable's value.
    void print(std::string_view line);
    // Calls the sink `to` refers to, as it is when called, with no lock held.
    void send(const std::shared_ptr<const LineSink>& to, std::string_view line);
    // Tells the change observer, with no lock held.
    void changed();

    // Settings variables.
    Variable& registerVariable(const std::string& name, const std::string& defaultText);
    // An unknown name gives an unregistered record, whose use is an error.
    Variable& lookUpVariable(const std::string& name);
    Variable* findRegistered(std::string_view name);
    std::string text(const Variable& variable);
    void setText(Variable& variable, std::string newText);
    void addChangeClosure(Variable& variable, ChangeClosure closure);

    void runConsoleLine(std::string_view line);
    void runCommand(const std::vector<std::string>& words, std::string_view commandText);
    void loadCfg(const std::string& path);
    // Opens the file behind loadCfg's narrow path; reports and gives a closed stream if it can't.
    std::ifstream openCfg(const std::string& path);
    void loadCfgWhole(const std::string& path);
    void loadCfgLineByLine(const std::string& path);

    void hook(std::string eventName, HookClosure closure);
    void deliverEvent(std::string_view eventName);
    void queue(QueuedClosure closure);
    void runExecuteQueue();

    // The game world as the handles see it at the moment of the call.
    ObjectRecord& localCar();
    ObjectRecord& playerController();
    ObjectRecord& onlineGame();
    ObjectRecord& gameEventAsServer();
    bool isInOnlineGame();
    bool matchEnded(const ObjectRecord& server);
    ControllerInput vehicleInput();
    GamepadSettings gamepadSettings();

    const std::filesystem::path hostFolder;

    ObjectRecord nothing{this, ObjectKind::Nothing};
    ObjectRecord car{this, ObjectKind::Car};
    ObjectRecord controller{this, ObjectKind::Controller};
    ObjectRecord offlineServer{this, ObjectKind::OfflineServer};
    ObjectRecord onlineServer{this, ObjectKind::OnlineServer};
    ObjectRecord settings{this, ObjectKind::Settings};

    std::shared_ptr<CVarManagerWrapper> cvarManagerHandle;
    std::shared_ptr<GameWrapper> gameWrapperHandle;

    std::atomic<bool> tracing{false};
    std::atomic<std::size_t> armedFaults{0};

    // Everything below is guarded by mutex.
    mutable std::mutex mutex;
    std::map<std::string, std::unique_ptr<Variable>, std::less<>> variables;
    std::vector<const Variable*> registrationOrder;
    std::map<std::string, std::unique_ptr<Variable>, std::less<>> unknownVariables;
    std::map<std::string, ClosureList<HookClosure>, std::less<>> hooks;
    std::deque<QueuedClosure> executeQueue;
    CfgReading cfgReading = CfgReading::WholeFileFirst;
    MatchState matchState = startingMatch;
    CarState carState = startingCar;
    ControllerInput input;
    GamepadSettings gamepad;
    std::shared_ptr<const MenuHandler> menuHandler;
    std::shared_ptr<const LineSink> errorSink;
    std::shared_ptr<const LineSink> outputSink;
    std::shared_ptr<const TraceSink> traceSink;
    std::shared_ptr<const ChangeObserver> changeObserver;
    std::multiset<std::string, std::less<>> faults;
};

} // namespace hostsim
