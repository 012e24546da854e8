// The simulated host's world: everything the host SDK library's operations act on. The plugin
// reaches it only through the handles of Wrappers.h; the host side drives it through this class.
//
// The host's documented rules, which the plugin's contract leaves open:
// - Console lines hold commands separated by ';' outside double quotes. A command is words
//   separated by spaces; a double-quoted word may hold spaces and ';'; there are no escapes.
//   `NAME VALUE` sets the settings variable NAME to the text VALUE. `openmenu NAME`,
//   `closemenu NAME` and `togglemenu NAME` open or close the plugin window whose menu name is
//   NAME. A command that is only a settings variable's name prints its value in the
//   configuration file's line form (`varnixScale "1.0"`). Anything else is reported as an
//   unknown command and skipped.
// - Settings variables hold text. A set stores the text, then runs every change closure of the
//   variable, also when the text did not change. Readers parse independently of the locale:
//   float: the text's leading number, 0 if none; bool: the float value is not 0; colour:
//   "(r, g, b, a)", four numbers (alpha 1 when only three), each read as a float.
//   setValue(float) stores the shortest text that reads back to the same float; setValue(int)
//   the integer; setValue(LinearColor) "(r, g, b, a)" with each component in that shortest form.
// - loadCfg(path) reads the whole file first, then runs its lines as console lines in order
//   (CR LF or LF). A file that can't be opened is reported and nothing is run. The path is narrow
//   text as the C runtime's narrow file functions read it (see NarrowPath.h).
// - Execute(closure) queues; the host runs the queue at the start of its next frame.
// - Events are delivered by name to every closure hooked to that name, on the caller's thread.
// - Every operation is safe to call from several threads at once. Closures (change closures,
//   hooks, queued work) always run with no lock of the world held.
//
// Further rules of this host:
// - Console: a double quote only opens or closes quoting, so `a" "b` is the word "a b" and an
//   unclosed quote runs to the end of the line. Commands without words are skipped silently.
//   A menu verb takes exactly one menu name. Problems go to the error sink, and the line goes on
//   with its next command.
// - Readers: a float may follow spaces and a sign; a number beyond a float's range reads as an
//   infinity or zero of its sign. A colour's components are separated by commas; a missing alpha
//   is 1, any other missing component 0.
// - registerCvar of a registered name returns that variable and leaves its text alone. getCvar of
//   an unknown name returns a handle whose every use throws HostError, even once the name is
//   registered later. A change closure's text argument is the value before the set.
// - The queue runs the closures queued before runExecuteQueue started, in order; closures they
//   queue wait for the next run. If one throws, the ones after it stay queued.
// - The game world starts in an offline match with the local car and its controller present,
//   and a dodge input threshold of 0.5. GetGameEventAsServer gives the offline match, running or
//   ended, and a null handle when there is no match or the match is online. Handles to game
//   objects are resolved when they are obtained. Using a handle that refers to no object (other
//   than testing it) throws HostError.
// - Trace and failNext name an operation "Class::operation" as declared in Wrappers.h, the bool
//   conversion as "ActorWrapper::operator bool". Each operation is traced before it is armed to
//   fail. Arguments are the names and texts passed, separated by spaces: ("CVarWrapper::setValue",
//   "varnixScale 1.5"), ("CVarManagerWrapper::executeCommand", "openmenu varnix; true"). The
//   trace sink may be called from several threads at once.
#pragma once

#include "HostApi.h"
#include "Records.h"
#include "Wrappers.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hostsim {

enum class MatchState { None, Offline, Online, Ended };
enum class CarState { None, NoController, Present };
enum class MenuVerb { Open, Close, Toggle };
enum class CfgReading {
    WholeFileFirst, // the host's rule: read the file, then run its lines
    LineByLine,     // a stricter test double: read one line, run it, read the next
};

// The game as a new world starts it.
inline constexpr MatchState startingMatch = MatchState::Offline;
inline constexpr CarState startingCar = CarState::Present;
inline constexpr float startingDodgeThreshold = 0.5f;

// Thrown by an operation that a test armed to fail.
class HostFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Errors of the simulated host's own, such as a use of a handle to an unregistered variable.
class HostError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// What the host side hands the world to hear from it.
using MenuHandler = std::function<bool(MenuVerb, std::string_view menuName)>;
using LineSink = std::function<void(std::string_view line)>;
using TraceSink = std::function<void(std::string_view operation, std::string_view args)>;
using ChangeObserver = std::function<void()>;

class HOST_SDK_API World {
public:
    explicit World(std::filesystem::path hostFolder);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The two handles the host fills into a plugin before onLoad.
    std::shared_ptr<CVarManagerWrapper> cvarManager();
    std::shared_ptr<GameWrapper> gameWrapper();

    const std::filesystem::path& hostFolder() const;

    // Console: runs one host console line by the rules above.
    void runConsoleLine(std::string_view line);
    // Receives openmenu/closemenu/togglemenu; returns false when no window has that menu name.
    void setMenuHandler(MenuHandler handler);
    // Where the host reports problems (unknown commands, unreadable files). Default: stderr.
    void setErrorSink(LineSink sink);
    // Where the console prints what its commands print, a line at a time without its line end
    // (a variable's value). Default: stdout.
    void setOutputSink(LineSink sink);
    // Called after each set of a settings variable (once its change closures ran) and each
    // closure queued with Execute, on the caller's thread: what a host that draws only on a
    // change redraws for. Default: none.
    void setChangeObserver(ChangeObserver observer);

    // Settings variables, as the host side sees them.
    std::optional<std::string> variableText(std::string_view name) const;
    // Sets a registered variable's text and runs its change closures; false if not registered.
    bool setVariable(std::string_view name, std::string_view text);
    std::vector<std::string> variableNames() const; // in registration order

    void setCfgReading(CfgReading reading);

    // Events and deferred work.
    void deliverEvent(std::string_view eventName);
    std::size_t hookCount(std::string_view eventName) const;
    void runExecuteQueue();
    std::size_t queuedClosures() const;
    // Forgets every change closure, hook and queued closure, as the host does when it unloads
    // the plugin they came from: their code goes away with its module.
    void dropClosures();

    // The game world.
    void setMatch(MatchState state);
    MatchState match() const;
    void setCar(CarState state);
    CarState car() const;
    void setInput(const ControllerInput& input);
    ControllerInput input() const;
    void setGamepadSettings(const GamepadSettings& settings);
    GamepadSettings gamepadSettings() const;

    // Every host operation the plugin calls is reported here, as its name (for example
    // "CVarManagerWrapper::getCvar") and its arguments as text.
    void setTrace(TraceSink trace);
    // The next call of the named operation throws HostFault instead of doing its work.
    void failNext(std::string operation);

    // Handles of Wrappers.h alive in this process, across all worlds.
    static long liveHandles();

    struct State; // the world's data, shared with the handle implementations

private:
    // Owned and deleted by the destructor. A plain pointer, as a standard library member of an
    // exported class would have to be exported with it.
    State* const state;
};

} // namespace hostsim
