// Saving a small file so that a failure never loses its previous content and nothing but that
// file changes, and testing a file before it is handed to the host. No call ever blocks on
// anything that is not a regular file.
#pragma once

#include <filesystem>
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

// Makes bytes the whole content of the file at path; false if it could not.
// - Links are followed first: a link stays a link and its target receives the content.
// - A file this process may not write, or anything that is not a regular file, is left alone.
// - The content goes to a temporary file beside the target, created under a fresh name of its
//   own and never through an existing name, with the target's mode; it then replaces the target
//   in one step. Nothing is flushed to the disk: a drag saves once a frame.
// - The target is written in place instead when no temporary file can be made there, when it has
//   another hard link (which a replace would cut off), when a replacement could not keep its
//   owner, group, access control list or extended attributes, or when the platform refuses the
//   replace.
//   In place, the new length is reserved before any old byte changes, so a full disk or a size
//   limit keeps the old content whole; a kill leaves the old or the new lines, at most followed by
//   blank lines until the next save.
// - A temporary file this save made is removed if it can't take the target's place, and
//   temporary files of this pattern that a killed process left are removed by the first save of
//   each process to the file.
bool saveFile(const std::filesystem::path& path, std::string_view bytes);

// The temporary files of a save to a file named fileName: fileName.PID.RANDOM.tmp, with the
// saving process's id and 16 lowercase hexadecimal digits.
std::filesystem::path temporaryFileName(const std::filesystem::path& fileName,
                                        unsigned long processId, unsigned long long random);
// The saving process's id if name is one of fileName's temporary files.
std::optional<unsigned long> temporaryFileOwner(const std::filesystem::path& fileName,
                                                const std::filesystem::path& name);

} // namespace Varnix::platform
