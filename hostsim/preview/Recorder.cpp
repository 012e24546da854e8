/*
 * Writes a session as script lines into a temporary file and renames it over the target at the
 * end. Input and mouse are compared with the last ones recorded, and keys with the set still held,
 * so that only changes become lines. Commands that arrive during a frame wait in pending until
 * frame has written its sim.frame. finish gives up the descriptor, so nothing can be recorded
 * after it. The constructor does not run checkRecordTarget; a caller that wants its refusals calls
 * it first.
 */
#include "preview/Recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>
#include <utility>
#include <variant>

namespace hostsim::preview {
namespace {

std::string systemReason(int error) {
    return std::generic_category().message(error);
}

// A name beside `file` that nobody else is likely to choose.
std::filesystem::path temporaryName(const std::filesystem::path& file, std::random_device& random) {
    constexpr std::string_view letters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Both bounds are inclusive, hence the minus one.
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    std::string suffix(6, ' ');
    for (char& letter : suffix) {
        letter = letters[pick(random)];
    }
    std::filesystem::path name = file;
    // Appends to the file name without a separator, so a.txt gives a.txt.recording- and six
    // letters in the same folder; rename cannot move a file across file systems.
    name += ".recording-" + suffix;
    return name;
}

} // namespace

sim::Mouse mouseAction(float x, float y, bool leftDown) {
    // Dear ImGui's mark of no mouse: a position below -256000 (it uses -FLT_MAX).
    const bool inside = x >= -256000 && y >= -256000;
    // One coordinate out of range turns both into -1.
    return {inside ? x : -1, inside ? y : -1, leftDown};
}

std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return FileIdentity{status.st_dev, status.st_ino};
}

std::optional<FileIdentity> descriptorIdentity(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        return std::nullopt;
    }
    return FileIdentity{status.st_dev, status.st_ino};
}

void checkRecordTarget(const RecordTarget& target) {
    const std::string named = "--record " + target.file.string();
    const std::optional<FileIdentity> identity = fileIdentity(target.file);
    // The first test matters when neither has an identity: two empty optionals compare equal, and
    // a target that does not exist yet would pass for the script. Standing before the
    // replaceExisting test, this refusal holds even with --force.
    if (identity && identity == target.script) {
        const std::string script =
            target.scriptName == "-" ? "read from standard input" : target.scriptName;
        throw RecordRefused(named + " is the script being played (" + script +
                            "), which a recording never replaces");
    }
    std::error_code ignored;
    // A link counts by itself: a dangling one is a name in use all the same.
    if (!std::filesystem::exists(std::filesystem::symlink_status(target.file, ignored))) {
        return;
    }
    const std::filesystem::file_status status = std::filesystem::status(target.file, ignored);
    if (std::filesystem::is_directory(status)) {
        throw RecordRefused(named + " is a folder");
    }
    // A dangling link has no existing target, so it passes here and is refused below unless
    // replacing is allowed.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        throw RecordRefused(named + " is not a regular file");
    }
    if (!target.replaceExisting) {
        throw RecordRefused(named + ": the file exists; --force overwrites it");
    }
}

Recorder::Recorder(const std::filesystem::path& file, SettingsReader settings)
    : path(file), finalPath(file), settingsInForce(std::move(settings)) {
    // A link keeps its place and the file it names is replaced, as writing to it would.
    std::error_code unresolved;
    // Fails for a file that does not exist yet, and for a dangling link; finalPath then stays as
    // given, and the rename in finish replaces such a link itself.
    std::filesystem::path resolved = std::filesystem::canonical(file, unresolved);
    if (!unresolved) {
        finalPath = std::move(resolved);
    }
    std::random_device random;
    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
        temporary = temporaryName(finalPath, random);
        // O_EXCL makes a name already in use fail with EEXIST instead of opening that file. Only
        // that error leads to another try.
        descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST) {
            fail(systemReason(errno));
        }
    }
    if (descriptor < 0) {
        fail("every temporary name tried beside it is taken");
    }
    // The destructor does not run for an object whose constructor throws, so the descriptor and
    // the file are given back here.
    try {
        line("# a session recorded by varnix-preview; varnix-sim replays it");
    } catch (...) {
        ::close(descriptor);
        ::unlink(temporary.c_str());
        throw;
    }
}

Recorder::~Recorder() {
    if (descriptor >= 0) {
        ::close(descriptor);
    }
    if (!temporary.empty()) {
        ::unlink(temporary.c_str());
    }
}

void Recorder::fail(const std::string& why) const {
    throw std::runtime_error("cannot write the record " + path.string() + ": " + why);
}

void Recorder::line(std::string_view scriptLine) {
    std::string text(scriptLine);
    text += '\n';
    // A write may take only part of the text, and the next one goes on from there. An interrupted
    // write counts as nothing written and is tried again.
    for (std::size_t written = 0; written < text.size();) {
        const ssize_t count = ::write(descriptor, text.data() + written, text.size() - written);
        if (count < 0 && errno != EINTR) {
            fail(systemReason(errno));
        }
        written += count > 0 ? static_cast<std::size_t>(count) : 0;
    }
}

void Recorder::record(const Action& action) {
    std::string text = formatLine(action);
    line(text);
    if (std::holds_alternative<sim::Load>(action) && settingsInForce) {
        for (const sim::ConsoleLine& setting : settingsInForce()) {
            line(formatLine(setting));
        }
    }
    // A played script's input and mouse are what later frames are compared with, so that the
    // first live change after the script is written.
    if (std::holds_alternative<sim::Input>(action)) {
        lastInput = std::move(text);
    } else if (const auto* mouse = std::get_if<sim::Mouse>(&action)) {
        // A command without a button state inherits the last one, so lastMouse always holds a
        // definite state, as mouseAction's result does, and the two can be compared. After a press
        // at 10 20, a command for 30 40 without a button is kept as 30 40 held down.
        const bool wasDown = lastMouse && lastMouse->leftDown.value_or(false);
        lastMouse = sim::Mouse{mouse->x, mouse->y, mouse->leftDown.value_or(wasDown)};
    }
}

void Recorder::input(const ControllerInput& input) {
    // Compared by the line, so that a NaN sample that repeats is written once.
    std::string text = formatLine(sim::Input{input.horizontal, input.vertical, input.fold});
    if (text != lastInput) {
        line(text);
        lastInput = std::move(text);
    }
}

void Recorder::mouse(float x, float y, bool leftDown) {
    const sim::Mouse action = mouseAction(x, y, leftDown);
    // lastMouse starts empty, so the first position is always written.
    if (action != lastMouse) {
        record(action);
    }
}

void Recorder::afterFrame(Action action) {
    pending.push_back(std::move(action));
}

void Recorder::key(Key key, bool down, bool wanted, bool releasedNow) {
    if (down) {
        // The insert fails for a key already held, so key repeat adds no second press.
        if (wanted && held.insert(key).second) {
            record(sim::KeyPress{key, true});
        }
    } else if (held.erase(key) != 0) {
        if (releasedNow) {
            record(sim::KeyPress{key, false});
        } else {
            afterFrame(sim::KeyPress{key, false});
        }
    }
}

void Recorder::frame() {
    record(sim::Frame{});
    for (const Action& after : pending) {
        // Goes through record, so a deferred input or mouse command also becomes what the next
        // frame is compared with.
        record(after);
    }
    pending.clear();
}

void Recorder::finish() {
    // Cleared before anything can fail, so the destructor never closes the descriptor a second
    // time.
    const int written = std::exchange(descriptor, -1);
    // On the disk before it takes FILE's name, so that FILE is the old record or the whole new
    // one whatever happens meanwhile.
    if (::fsync(written) != 0) {
        // Saved because close may overwrite errno.
        const int error = errno;
        ::close(written);
        fail(systemReason(error));
    }
    if (::close(written) != 0) {
        fail(systemReason(errno));
    }
    if (::rename(temporary.c_str(), finalPath.c_str()) != 0) {
        const int error = errno;
        // Emptying temporary keeps the destructor from deleting the only copy of the session.
        const std::filesystem::path kept = std::exchange(temporary, {});
        fail(systemReason(error) + "; the session is kept in " + kept.string());
    }
    // The name now belongs to no file of this recorder, so the destructor has nothing to remove.
    temporary.clear();
}

} // namespace hostsim::preview
