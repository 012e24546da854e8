// The platform's file operations that FileSaver::save is made of, one implementation per platform.
#pragma once

#include "platform/FileSave.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace Varnix::platform::steps {

// What is at a path, links followed.
struct FileState {
    enum class Kind {
        Missing,    // nothing: a save creates the file
        Regular,    // a regular file
        Untouchable // anything else, or a path that can't be looked at: never opened
    };
    Kind kind = Kind::Missing;
    bool writable = false;   // a regular file this process may open for writing
    unsigned long links = 0; // a regular file's number of names
    // what a replacement takes over: POSIX mode bits, Windows attributes
    unsigned long keptBits = 0;
    unsigned long owner = 0; // POSIX: a regular file's user and group
    unsigned long group = 0;
};

// The path with the links at its end followed; null for a loop of links or, where the platform
// can't say where a link points, for a link to nothing.
std::optional<std::filesystem::path> resolveLinks(const std::filesystem::path& path);

FileState inspect(const std::filesystem::path& path);

StoredFile inspectStoredFile(const std::filesystem::path& path);

// A regular file this process holds open for writing; closed when this ends.
class OpenFile {
public:
    // The regular file at path, opened where it is and created if nothing is there; null for
    // anything else, or when the platform refuses.
    static std::optional<OpenFile> openInPlace(const std::filesystem::path& path);
    // Takes over an open descriptor or HANDLE.
    explicit OpenFile(std::intptr_t handle) : native(handle) {}
    ~OpenFile();
    OpenFile(OpenFile&& other) noexcept;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    OpenFile& operator=(OpenFile&&) = delete;

    std::optional<std::uint64_t> size() const;
    // All the bytes at offset, or false. A write the process's file-size limit would cut short
    // writes nothing.
    bool writeAt(std::uint64_t offset, std::string_view bytes);
    bool setSize(std::uint64_t size);
    // Waits until the content and the size are on the disk; false if the disk reported an error.
    bool flush();
    // Closes now; false if closing reported an error, which may be a write's.
    bool close();

private:
    std::intptr_t native; // the descriptor or HANDLE; -1 once closed
};

enum class NewFile {
    Written,   // created and holds the bytes
    NameTaken, // the name is taken, or another save is removing the new file: try another
    NotMade,   // the folder refuses new files
    Failed,    // made, but writing failed; it has been removed again
    Unlike     // made, but it can't take on all the target has; it has been removed again
};
// Creates a file that must not exist yet, never through a link, to replace target, whose state
// is like: with its kept bits, and its owner, group, access control list and extended attributes
// (POSIX) or its owner, access control list, storage attributes and no streams beside its content
// (Windows), or not at all. A process's
// file-size limit that the bytes would pass fails it before anything is written. holder keeps
// the written file open for writing and, where the platform judges leftovers by a lock, locked
// until it is closed, after the replace.
NewFile writeNewFile(const std::filesystem::path& path, std::string_view bytes,
                     const std::filesystem::path& target, const FileState& like,
                     std::optional<OpenFile>& holder);

// Moves source, open in file, over target in one step and closes file; false if the platform
// refuses.
bool replace(OpenFile& file, const std::filesystem::path& source,
             const std::filesystem::path& target);

// Moves source, open in file, to target if nothing is there, and closes file; false otherwise.
bool moveIntoPlace(OpenFile& file, const std::filesystem::path& source,
                   const std::filesystem::path& target);

// Waits until the folder's entries, as a rename left them, are on the disk where the platform
// needs that for a rename to last.
void flushFolder(const std::filesystem::path& folder);

// False if something is still at the path.
bool removeFile(const std::filesystem::path& path);

unsigned long currentProcessId();
// A temporary file of ownerProcess's that no running save holds any more, now held open by this
// process; null while a save may still use it. Judged by what its saver holds while it may use
// it, which every process of the machine sees alike, whatever process id it has there: POSIX, a
// lock; Windows, a handle that shares nothing.
std::optional<OpenFile> claimIfAbandoned(const std::filesystem::path& leftover,
                                         unsigned long ownerProcess);

#if defined(_WIN32)
// Whether a reparse point of this tag is a link, which the system's open follows; any other tag
// (deduplicated, compressed, a cloud placeholder) marks a file that is read and written as any.
bool isLinkTag(unsigned long tag);
#endif

} // namespace Varnix::platform::steps
