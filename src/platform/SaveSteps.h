// The platform's file operations that FileSaver is made of, one implementation per platform.
#pragma once

#include "platform/FileSave.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

namespace Varnix::platform::steps {

// What is at a path, links followed.
struct FileState {
    enum class Kind { Missing, Regular, Untouchable /* anything else: never opened */ };
    Kind kind = Kind::Missing;
    bool writable = false;      // a regular file this process may open for writing
    unsigned long links = 0;    // a regular file's number of names
    unsigned long keptBits = 0; // what a replacement takes over: POSIX mode, Windows attributes
    unsigned long owner = 0;    // POSIX: a regular file's user and group
    unsigned long group = 0;
};

// A descriptor or HANDLE this process holds, or -1; closed when it ends.
class OpenFile {
public:
    explicit OpenFile(std::intptr_t handle = -1) : native(handle) {}
    ~OpenFile();
    OpenFile(OpenFile&& other) noexcept : native(std::exchange(other.native, -1)) {}
    OpenFile& operator=(OpenFile&& other) noexcept {
        std::swap(native, other.native);
        return *this;
    }

    bool valid() const { return native != -1; }
    std::intptr_t handle() const { return native; }
    std::optional<std::uint64_t> size() const;
    // All the bytes at offset, or false; nothing past the process's file-size limit.
    bool writeAt(std::uint64_t offset, std::string_view bytes);
    bool setSize(std::uint64_t size);
    // Waits until the content and the size are on the disk; false if the disk reported an error.
    bool flush();
    // Closes now, if open; false if closing reported an error, which may be a write's.
    bool close();

private:
    std::intptr_t native;
};

// The path with the links at its end followed, where the system's open would follow them; null
// where it would not, or where it can't be said where they lead.
std::optional<std::filesystem::path> resolveLinks(const std::filesystem::path& path);

FileState inspect(const std::filesystem::path& path);

StoredFile inspectStoredFile(const std::filesystem::path& path);

// The regular file at a final path, open for writing, created if nothing is there, never through
// a link planted since; not valid otherwise.
OpenFile openInPlace(const std::filesystem::path& path);

enum class NewFile {
    Written,   // created and holds the bytes
    NameTaken, // the name is taken, or another save is removing the new file: try another
    NotMade,   // the folder refuses new files
    Failed,    // made, but writing failed; removed again
    Unlike     // made, but it can't have all the target has; removed again
};
// Creates a file at a name nothing has yet, never through a link, holding bytes and all that the
// target, in state like, has and a rename can't carry over: POSIX, its mode, owner, group and
// extended attributes, the access control list among them; Windows, its owner, access control
// list and storage attributes, and no stream beside its content. A size limit the bytes would
// pass fails it before any is written. holder keeps it open, locked against other saves' leftover
// sweeps, until it is closed after the rename.
NewFile writeNewFile(const std::filesystem::path& path, std::string_view bytes,
                     const std::filesystem::path& target, const FileState& like, OpenFile& holder);

// Moves source, open in file, to target in one step, over what is there if replacing and only
// where nothing is otherwise, and closes file; false if the platform refuses.
bool rename(OpenFile& file, const std::filesystem::path& source,
            const std::filesystem::path& target, bool replacing);

// Waits until the folder's entries are on the disk, where a rename needs that to last.
void flushFolder(const std::filesystem::path& folder);

// False if something is still at the path.
bool removeFile(const std::filesystem::path& path);

unsigned long currentProcessId();

// A temporary file no save holds any more, now held by this process; not valid while a save may
// still use it. Judged by what a saver holds while it may use its file, which every process sees
// alike: POSIX, a lock; Windows, a handle that shares nothing.
OpenFile claimIfAbandoned(const std::filesystem::path& leftover);

#if defined(_WIN32)
// Whether a reparse point of this tag is a link, which the system's open follows; any other tag
// (deduplicated, compressed, a cloud placeholder) marks a file that is read and written as any.
bool isLinkTag(unsigned long tag);
#endif

} // namespace Varnix::platform::steps
