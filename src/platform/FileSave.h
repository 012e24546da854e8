// Saving a small file so that a failure never loses its previous content and nothing but that
// file changes, and testing a file before it is handed to the host. No call ever blocks on
// anything that is not a regular file.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Varnix::platform {

namespace steps {
class OpenFile;
struct FileState;
enum class NewFile;
} // namespace steps

// What is stored at a path. A FIFO, device, socket or folder in its place is never opened.
enum class StoredFile {
    None,      // nothing, or something that is not a regular file: no save writes there
    Readable,  // a regular file, or a link to one, that this process can open for reading
    Unreadable // a regular file, or what can't be looked at, that this process can't read now
};
StoredFile inspectStoredFile(const std::filesystem::path& path);

// When a save's content reaches the file.
enum class Durability {
    // On the disk when the save returns: the data is flushed before it takes the file's name.
    Flushed,
    // Into the saver's temporary file for the target only, which its next save reuses; the
    // file keeps its last flushed content until a Flushed save, which the caller makes when its
    // burst of saves ends. A file written in place gets nothing until then.
    Deferred
};

// Saves one file, from one thread at a time. It holds what a burst of saves needs between them:
// the burst's temporary file, the file whose leftovers it has removed, the temporary files it could
// not remove yet, and the source of its temporary files' names. None of it is shared with another
// saver, in this process or another.
class FileSaver {
public:
    FileSaver();
    // Closes the burst's temporary file, if there is one; a later start takes it, as after a
    // kill.
    ~FileSaver();
    FileSaver(const FileSaver&) = delete;
    FileSaver& operator=(const FileSaver&) = delete;

    // Makes bytes the whole content of the file at path; false if it could not.
    // - Links are followed first, as the system's open follows them: a link stays a link and its
    //   target receives the content.
    // - A file this process may not write, or anything that is not a regular file, is left alone.
    // - The content goes to a temporary file beside the target, created under a fresh name of its
    //   own and never through an existing name, with the target's mode; once flushed, it replaces
    //   the target in one step, and the folder is flushed after. So after a crash or a power cut
    //   the file holds the old content or the new, whole.
    // - The target is written in place instead when no temporary file can be made there, when
    //   it has another hard link (which a replace would cut off), when a replacement could not
    //   keep its owner, group, access control list or extended attributes, or when the platform
    //   refuses the replace.
    //   In place, the new length is reserved and flushed before any old byte changes, so a full
    //   disk or a size limit keeps the old content whole; a kill leaves the old or the new lines,
    //   at most followed by blank lines until the next save; the new content is flushed before it
    //   returns.
    // - A temporary file this save made is removed if it can't take the target's place, unless it
    //   has become the only copy; temporary files of this pattern that a killed process left are
    //   removed by the saver's first save to the file.
    bool save(const std::filesystem::path& path, std::string_view bytes,
              Durability durability = Durability::Flushed);

private:
    // A temporary file that holds a burst's latest content while the target keeps its flushed
    // one.
    struct Held;

    void removeTemporary(const std::filesystem::path& temporary);
    void discard(Held& held);
    std::variant<std::unique_ptr<Held>, steps::NewFile>
    newTemporary(const std::filesystem::path& target, const steps::FileState& state,
                 std::string_view bytes);
    bool commit(Held& held, std::string_view bytes);

    std::unique_ptr<Held> burst; // the burst's temporary file
    std::optional<std::filesystem::path> leftoversRemovedFor;
    // Temporary files whose replace was refused and that could not be removed then, as while an
    // indexer or a virus scanner holds one: removed at the next saves.
    std::vector<std::filesystem::path> unremoved;
    std::mt19937_64 random;
};

// Puts in the file's place the newest temporary file that no saver holds any more, left
// beside it, whose content whole accepts and which was written after the file: when nothing is at
// path, as when the process was killed while the platform's replace had moved the old file aside,
// or when the file is there and a save would replace it, as when the process was killed after a
// save it left to the end of its burst. True if one was taken.
bool recoverLeftover(const std::filesystem::path& path,
                     const std::function<bool(std::string_view content)>& whole);

// The temporary files of a save to a file named fileName: fileName.PID.RANDOM.tmp, with the
// saving process's id and 16 lowercase hexadecimal digits.
std::filesystem::path temporaryFileName(const std::filesystem::path& fileName,
                                        unsigned long processId, unsigned long long random);
// The saving process's id if name is one of fileName's temporary files.
std::optional<unsigned long> temporaryFileOwner(const std::filesystem::path& fileName,
                                                const std::filesystem::path& name);

} // namespace Varnix::platform
