// Saving a small file so that a failure never loses its previous content and nothing but that
// file changes, and testing a file before it is handed to the host. No call ever blocks on
// anything that is not a regular file.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

namespace Varnix::platform {

// What is stored at a path. A FIFO, device, socket or folder in its place is never opened.
enum class StoredFile {
    None,      // nothing, or something that is not a regular file: no save writes there
    Readable,  // a regular file, or a link to one, that this process can open for reading
    Unreadable // a regular file, or what can't be looked at, that this process can't read now
};
StoredFile inspectStoredFile(const std::filesystem::path& path);

// When a save's content reaches the file.
enum class Durability {
    Flushed, // on the disk when the save returns
    // Into the saver's temporary file for the file, where a kill can't lose it, unflushed; the
    // file keeps its content until a Flushed save, which ends the burst of saves.
    Deferred
};

// Saves one file, from one thread at a time, and holds what a burst of saves needs between them.
// Nothing of it is shared with another saver, in this process or another.
class FileSaver {
public:
    FileSaver();
    // Closes the burst's temporary file; a later start takes it, as after a kill.
    ~FileSaver();
    FileSaver(const FileSaver&) = delete;
    FileSaver& operator=(const FileSaver&) = delete;

    // Makes bytes the whole content of the file at path; false if it could not.
    // - Links are followed as the system's open follows them: a link stays a link.
    // - A file this process may not write, or anything that is not a regular file, is left alone.
    // - The content goes to a temporary file beside the target, made under a fresh name, never
    //   through a link, with all the target has; once flushed, it replaces the target in one
    //   step, and the folder is flushed after. A crash or a power cut leaves the old content or
    //   the new, whole.
    // - The target is written in place when no temporary file can be made there, when it has
    //   another hard link, when a temporary file could not have all it has, or when the platform
    //   refuses the replace: its new length is reserved and flushed first, so a full disk or a
    //   size limit keeps the old content whole, and a kill leaves the old lines or the new, at
    //   most followed by blank lines.
    // - Temporary files are removed once they can't take the target's place, unless one is the
    //   only copy left; those a killed process left go at the saver's first save to the file.
    bool save(const std::filesystem::path& path, std::string_view bytes,
              Durability durability = Durability::Flushed);

    // At start-up: the newest temporary file a killed saver left beside the file at path whose
    // content whole accepts, written after the file, takes the file's place. True if one did.
    bool recover(const std::filesystem::path& path,
                 const std::function<bool(std::string_view content)>& whole);

private:
    struct Held; // a temporary file holding a burst's latest content

    void removeTemporary(const std::filesystem::path& temporary);
    void drop(std::unique_ptr<Held>& held);
    // Flushes the held temporary file and puts its content in the target's place.
    bool commit(Held& held, std::string_view bytes);

    std::unique_ptr<Held> burst;
    std::optional<std::filesystem::path> leftoversRemovedFor;
    // Temporary files that could not be removed yet, as while a virus scanner holds one.
    std::vector<std::filesystem::path> unremoved;
    std::mt19937_64 random;
};

// The temporary files of a save to a file named fileName: fileName.PID.RANDOM.tmp, with the
// saving process's id and 16 lowercase hexadecimal digits.
std::filesystem::path temporaryFileName(const std::filesystem::path& fileName,
                                        unsigned long processId, unsigned long long random);
bool isTemporaryFileOf(const std::filesystem::path& fileName, const std::filesystem::path& name);

} // namespace Varnix::platform
