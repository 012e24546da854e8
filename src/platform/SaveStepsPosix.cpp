#include "platform/SaveSteps.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace Varnix::platform::steps {

namespace {

// The most links the system's own open follows; one more is a loop to it.
constexpr int maxLinkHops = 40;

int descriptor(const OpenFile& file) {
    return static_cast<int>(file.handle());
}

// Past the process's file-size limit the system writes what fits, part of a line, and raises
// SIGXFSZ, which ends the process unless it is handled.
bool fitsFileSizeLimit(std::uint64_t end) {
    rlimit limit{};
    return ::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
           end <= limit.rlim_cur;
}

// The kernel's rule for links in a sticky folder that anyone may write (fs.protected_symlinks):
// only a link owned by this process's user or by the folder's owner is followed there, so that
// another user can't point a name the process writes at one of its files.
bool mayFollow(const std::filesystem::path& link, const struct stat& linkInfo) {
    struct stat folder {};
    if (::stat(link.has_parent_path() ? link.parent_path().c_str() : ".", &folder) != 0) {
        return false;
    }
    const bool shared = (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !shared || linkInfo.st_uid == ::geteuid() || linkInfo.st_uid == folder.st_uid;
}

bool isRegular(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// What a call that fills a buffer gives, the buffer grown while it is too small; null when the
// call fails otherwise, errno telling why.
template <class Fill> std::optional<std::string> filled(Fill fill) {
    for (ssize_t size = 0; (size = fill(nullptr, 0)) >= 0;) {
        std::string buffer(static_cast<std::size_t>(size), '\0');
        const ssize_t got = fill(buffer.data(), buffer.size());
        if (got >= 0) {
            buffer.resize(static_cast<std::size_t>(got));
            return buffer;
        }
        if (errno != ERANGE) {
            break;
        }
    }
    return std::nullopt;
}

using Attributes = std::vector<std::pair<std::string, std::string>>;

// Every extended attribute of the file open as fd, or at path, its access control list among
// them, sorted by name; null when they can't all be read.
std::optional<Attributes> attributesOf(int fd, const char* path) {
    const std::optional<std::string> names = filled([&](char* buffer, std::size_t size) {
        return fd >= 0 ? ::flistxattr(fd, buffer, size) : ::listxattr(path, buffer, size);
    });
    if (!names) {
        return errno == ENOTSUP ? std::optional<Attributes>(Attributes()) : std::nullopt;
    }
    Attributes attributes;
    for (std::size_t start = 0; start < names->size();) {
        const std::string name = names->substr(start, names->find('\0', start) - start);
        start += name.size() + 1;
        std::optional<std::string> value = filled([&](char* buffer, std::size_t size) {
            return fd >= 0 ? ::fgetxattr(fd, name.c_str(), buffer, size)
                           : ::getxattr(path, name.c_str(), buffer, size);
        });
        if (!value) {
            return std::nullopt;
        }
        attributes.emplace_back(name, std::move(*value));
    }
    std::sort(attributes.begin(), attributes.end());
    return attributes;
}

// Whether the file open as fd has the extended attributes the file at target has.
bool sameAttributes(int fd, const std::filesystem::path& target) {
    const std::optional<Attributes> targets = attributesOf(-1, target.c_str());
    return targets && attributesOf(fd, nullptr) == targets;
}

} // namespace

std::optional<std::filesystem::path> resolveLinks(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    for (int followed = 0;; ++followed) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return current;
        }
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(current, error);
        if (followed == maxLinkHops || !mayFollow(current, info) || error) {
            return std::nullopt;
        }
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
}

FileState inspect(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return {errno == ENOENT ? FileState::Kind::Missing : FileState::Kind::Untouchable};
    }
    if (!S_ISREG(info.st_mode)) {
        return {FileState::Kind::Untouchable};
    }
    // The effective ids decide, as they do for an open.
    return {FileState::Kind::Regular,
            ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0,
            static_cast<unsigned long>(info.st_nlink),
            info.st_mode & 07777u,
            info.st_uid,
            info.st_gid};
}

StoredFile inspectStoredFile(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // A folder on the way that may not be searched can hide a stored file.
        return errno == ENOENT || errno == ENOTDIR ? StoredFile::None : StoredFile::Unreadable;
    }
    // Non-blocking, in case something else took the name in between.
    const OpenFile file(S_ISREG(info.st_mode)
                            ? ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
                            : -1);
    if (!file.valid()) {
        return !S_ISREG(info.st_mode) || errno == ENOENT ? StoredFile::None
                                                         : StoredFile::Unreadable;
    }
    return isRegular(descriptor(file)) ? StoredFile::Readable : StoredFile::None;
}

OpenFile openInPlace(const std::filesystem::path& path) {
    OpenFile file(::open(
        path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC, 0666));
    return file.valid() && isRegular(descriptor(file)) ? std::move(file) : OpenFile();
}

NewFile writeNewFile(const std::filesystem::path& path, std::string_view bytes,
                     const std::filesystem::path& target, const FileState& like, OpenFile& holder) {
    // Until it has the old file's mode, nobody else may open what will hold that file's content.
    // A new file's mode is the creation mode through the umask, as a plain save makes it.
    const bool replacing = like.kind == FileState::Kind::Regular;
    if (!fitsFileSizeLimit(bytes.size())) {
        return NewFile::Failed;
    }
    OpenFile file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         replacing ? 0600 : 0666));
    if (!file.valid()) {
        return errno == EEXIST ? NewFile::NameTaken : NewFile::NotMade;
    }
    // Locked from now until it has taken the target's place, so that no other save takes it for
    // a leftover; one that did in the moment before the lock removes it, so a fresh name is
    // needed. A file system without locks leaves it unlocked, and no save removes a leftover there.
    const int fd = descriptor(file);
    struct stat made {};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ? errno == EWOULDBLOCK
                                            : ::fstat(fd, &made) != 0 || made.st_nlink == 0) {
        return NewFile::NameTaken;
    }
    if (replacing &&
        (::fchmod(fd, static_cast<mode_t>(like.keptBits)) != 0 || ::fstat(fd, &made) != 0 ||
         made.st_uid != like.owner || made.st_gid != like.group || !sameAttributes(fd, target))) {
        removeFile(path);
        return NewFile::Unlike;
    }
    // Closing a second descriptor reports what closing reports, while the first keeps the lock.
    OpenFile writer(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    const bool written = writer.valid() && writer.writeAt(0, bytes);
    if (!writer.close() || !written) {
        removeFile(path);
        return NewFile::Failed;
    }
    holder = std::move(file);
    return NewFile::Written;
}

bool rename(OpenFile& file, const std::filesystem::path& source,
            const std::filesystem::path& target, bool replacing) {
    // The lock stays until the new name is taken, so that no other save removes the file first.
    const bool moved = ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(),
                                   replacing ? 0 : RENAME_NOREPLACE) == 0;
    file.close();
    return moved;
}

void flushFolder(const std::filesystem::path& folder) {
    const OpenFile entries(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (entries.valid()) {
        ::fsync(descriptor(entries));
    }
}

OpenFile::~OpenFile() {
    if (valid()) {
        ::close(static_cast<int>(native));
    }
}

std::optional<std::uint64_t> OpenFile::size() const {
    struct stat info {};
    return ::fstat(static_cast<int>(native), &info) == 0
               ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(info.st_size))
               : std::nullopt;
}

bool OpenFile::writeAt(std::uint64_t offset, std::string_view bytes) {
    if (!fitsFileSizeLimit(offset + bytes.size())) {
        return false;
    }
    while (!bytes.empty()) {
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
            return false;
        }
        const ssize_t written = ::pwrite(static_cast<int>(native), bytes.data(), bytes.size(),
                                         static_cast<off_t>(offset));
        if (written < 0 && errno != EINTR) {
            return false;
        }
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            offset += static_cast<std::uint64_t>(written);
        }
    }
    return true;
}

bool OpenFile::setSize(std::uint64_t size) {
    return size <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) &&
           ::ftruncate(static_cast<int>(native), static_cast<off_t>(size)) == 0;
}

bool OpenFile::flush() {
    return ::fsync(static_cast<int>(native)) == 0;
}

bool OpenFile::close() {
    return !valid() || ::close(static_cast<int>(std::exchange(native, -1))) == 0;
}

bool removeFile(const std::filesystem::path& path) {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

unsigned long currentProcessId() {
    return static_cast<unsigned long>(::getpid());
}

OpenFile claimIfAbandoned(const std::filesystem::path& leftover) {
    OpenFile file(
        ::open(leftover.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat held {};
    struct stat named {};
    // Claimed only while this process holds its lock, and only if the name is still that file.
    const bool claimed = file.valid() && ::flock(descriptor(file), LOCK_EX | LOCK_NB) == 0 &&
                         ::fstat(descriptor(file), &held) == 0 && S_ISREG(held.st_mode) &&
                         ::lstat(leftover.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
                         named.st_ino == held.st_ino;
    return claimed ? std::move(file) : OpenFile();
}

} // namespace Varnix::platform::steps
