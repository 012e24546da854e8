// --record FILE: the session as a varnix-sim script, so that `varnix-sim FILE` replays it frame
// for frame from a fresh host folder. Lines are the command table's own (formatLine). They go to
// a temporary file beside FILE, each written through at once, and the temporary becomes FILE at
// the end: a session that ends abruptly leaves FILE as it was, and its lines in the temporary.
#pragma once

#include "Records.h"
#include "app/Script.h"

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hostsim::preview {

// The mouse as a script sets it; a mouse outside the window as -1 -1.
sim::Mouse mouseAction(float x, float y, bool leftDown);

// What every name of one file shares: its device and inode.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
// The identity of the file at `path`, following links; nothing when there is none.
std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path);
// The identity of what an open descriptor reads, such as standard input's file.
std::optional<FileIdentity> descriptorIdentity(int descriptor);

// A FILE that --record may not write; varnix-preview exits with 2, as for a usage error.
class RecordRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file a session is recorded into and what it may not replace.
struct RecordTarget {
    std::filesystem::path file;
    bool replaceExisting = false; // --force
    // The script being played, by its identity and as the player named it ("-": standard input).
    std::optional<FileIdentity> script;
    std::string scriptName;
};

// Throws RecordRefused, naming the file, when it is the script being played, whatever the name
// that reaches it, or when it exists and may not be replaced, or is no regular file.
void checkRecordTarget(const RecordTarget& target);

class Recorder {
public:
    // The settings variables as they are now, each as the console line that sets it.
    using SettingsReader = std::function<std::vector<sim::ConsoleLine>()>;

    // Makes the temporary file beside `file` (beside the file a link names, when it is one).
    // Throws std::runtime_error naming `file` when it cannot be made. Every load recorded is
    // followed by the settings `settingsInForce` reads then: those the plugin loaded from the
    // host folder, which a replay's fresh folder does not have.
    Recorder(const std::filesystem::path& file, SettingsReader settingsInForce);
    // Without finish(), removes the temporary file: FILE stays as it was.
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // A command for the coming frame: written now. An input or mouse command counts as the
    // frames' input or mouse from then on.
    void record(const Action& action);
    // The frame's input and mouse; written only when they changed.
    void input(const ControllerInput& input);
    void mouse(float x, float y, bool leftDown);
    // A command from inside a frame, such as a console line or a Game window control: it takes
    // effect after the frame, so it is written after the frame's `sim.frame`.
    void afterFrame(Action action);
    // `sim.frame`, then the commands that came during it.
    void frame();
    // A key of the player's: a press when `wanted`, and the release of every press written; now,
    // or after the frame when the frame still sees it held.
    void key(Key key, bool down, bool wanted, bool releasedNow);

    // The end of the session: the record is flushed to the disk and takes FILE's place. Throws
    // std::runtime_error naming FILE when it cannot; the temporary file then stays, named.
    void finish();

private:
    void line(std::string_view scriptLine);
    [[noreturn]] void fail(const std::string& why) const;

    std::filesystem::path path;      // FILE as given, for messages
    std::filesystem::path finalPath; // FILE, or the file its link names
    std::filesystem::path temporary;
    int descriptor = -1; // the temporary's; -1 once closed
    SettingsReader settingsInForce;
    std::optional<std::string> lastInput; // the last input line written
    std::optional<sim::Mouse> lastMouse;
    std::vector<Action> pending;
    std::set<Key> held; // the keys pressed in the record and not yet released
};

} // namespace hostsim::preview
