// Saving a small file so that a failure never loses its previous content and nothing but that
// file changes, and testing a file before it is handed to the host. No call ever blocks on
// anything that is not a regular file.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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
    // On the disk when saveFile returns: the data is flushed before it takes the file's name.
    Flushed,
    // Into this process's temporary file for the target only, which the next save reuses; the
    // file keeps its last flushed content until a Flushed save, which the caller makes when its
    // burst of saves ends. A file written in place gets nothing until then.
    Deferred
};

// Makes bytes the whole content of the file at path; false if it could not.
// - Links are followed first, as the system's open follows them: a link stays a link and its
//   target receives the content.
// - A file this process may not write, or anything that is not a regular file, is left alone.
// - The content goes to a temporary file beside the target, created under a fresh name of its
//   own and never through an existing name, with the target's mode; once flushed, it replaces
//   the target in one step, and the folder is flushed after. So after a crash or a power cut the
//   file holds the old content or the new, whole.
// - The target is written in place instead when no temporary file can be made there, when it has
//   another hard link (which a replace would cut off), when a replacement could not keep its
//   owner, group, access control list or extended attributes, or when the platform refuses the
//   replace.
//   In place, the new length is reserved and flushed before any old byte changes, so a full disk
//   or a size limit keeps the old content whole; a kill leaves the old or the new lines, at most
//   followed by blank lines until the next save; the new content is flushed before it returns.
// - A temporary file this save made is removed if it can't take the target's place, unless it
//   has become the only copy; temporary files of this pattern that a killed process left are
//   removed by the first save of each process to the file.
bool saveFile(const std::filesystem::path& path, std::string_view bytes,
              Durability durability = Durability::Flushed);

// Puts in the file's place the newest temporary file that a process no longer running left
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
