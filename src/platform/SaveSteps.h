// The platform's file operations that saveFile is made of, one implementation per platform.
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
// is like: with its kept bits and, where the platform's replace doesn't carry them over itself,
// its owner, group, access control list and extended attributes, or not at all. Where the
// platform judges leftovers by a lock, holder keeps the written file locked until it is dropped,
// after the replace.
NewFile writeNewFile(const std::filesystem::path& path, std::string_view bytes,
                     const std::filesystem::path& target, const FileState& like,
                     std::optional<OpenFile>& holder);

// Moves source over target in one step; false if the platform refuses.
bool replace(const std::filesystem::path& source, const std::filesystem::path& target);

// False if something is still at the path.
bool removeFile(const std::filesystem::path& path);

unsigned long currentProcessId();
// Removes a temporary file of ownerProcess's that no running save holds any more. POSIX: by the
// lock a save holds on it while it exists, which every process of the machine sees alike,
// whatever process id it has there; Windows: by the process id.
void removeIfAbandoned(const std::filesystem::path& leftover, unsigned long ownerProcess);

} // namespace Varnix::platform::steps
