#include "platform/SaveSteps.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace Varnix::platform::steps {

namespace {

// The most links the system's own open follows; one more is a loop to it.
constexpr int maxLinkHops = 40;

class Descriptor {
public:
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd; }
    bool valid() const { return fd >= 0; }
    // Hands the descriptor over; it is no longer closed here.
    int release() {
        const int released = fd;
        fd = -1;
        return released;
    }
    // Closes now; false if closing reported an error, which may be the write's.
    bool close() {
        const int closing = fd;
        fd = -1;
        return ::close(closing) == 0;
    }

private:
    int fd;
};

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Past the process's file-size limit the system writes what fits and stops, part of a line, and
// raises SIGXFSZ, which ends the process unless it is handled.
bool fitsFileSizeLimit(std::uint64_t end) {
    rlimit limit{};
    return ::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
           end <= limit.rlim_cur;
}

// The kernel's rule for links in a sticky folder that anyone may write (fs.protected_symlinks):
// only a link owned by this process's user or by the folder's owner is followed there, so that
// another user can't point a name the process writes at one of its files.
bool mayFollow(const std::filesystem::path& link, const struct stat& linkInfo) {
    const std::filesystem::path folder =
        link.has_parent_path() ? link.parent_path() : std::filesystem::path(".");
    struct stat folderInfo {};
    if (::stat(folder.c_str(), &folderInfo) != 0) {
        return false;
    }
    const bool shared = (folderInfo.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !shared || linkInfo.st_uid == ::geteuid() || linkInfo.st_uid == folderInfo.st_uid;
}

bool isRegular(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

using Attributes = std::vector<std::pair<std::string, std::string>>;

// What a system call that fills a buffer gives, the buffer grown while it is too small; null
// when the call fails otherwise, with its errno.
template <class Fill> std::optional<std::string> filled(Fill fill) {
    for (;;) {
        const ssize_t size = fill(nullptr, 0);
        if (size < 0) {
            return std::nullopt;
        }
        std::string buffer(static_cast<std::size_t>(size), '\0');
        const ssize_t got = fill(buffer.data(), buffer.size());
        if (got >= 0) {
            buffer.resize(static_cast<std::size_t>(got));
            return buffer;
        }
        if (errno != ERANGE) {
            return std::nullopt;
        }
    }
}

// Every extended attribute a file has, its access control list among them, sorted by name; null
// when they can't all be read.
template <class List, class Get> std::optional<Attributes> attributesOf(List list, Get get) {
    const std::optional<std::string> names = filled(list);
    if (!names) {
        return errno == ENOTSUP ? std::optional<Attributes>(Attributes()) : std::nullopt;
    }
    Attributes attributes;
    for (std::size_t start = 0; start < names->size();) {
        const std::size_t end = names->find('\0', start);
        std::string name = names->substr(start, end - start);
        start = end == std::string::npos ? names->size() : end + 1;
        std::optional<std::string> value =
            filled([&](char* buffer, std::size_t size) { return get(name.c_str(), buffer, size); });
        if (!value) {
            return std::nullopt;
        }
        attributes.emplace_back(std::move(name), std::move(*value));
    }
    std::sort(attributes.begin(), attributes.end());
    return attributes;
}

// Whether the new file, as made, has all the target has that a rename can't carry over.
bool takesOnAll(int file, const std::filesystem::path& target, const FileState& like) {
    struct stat info {};
    if (::fstat(file, &info) != 0 || info.st_uid != like.owner || info.st_gid != like.group ||
        (info.st_mode & 07777) != like.keptBits) {
        return false;
    }
    const std::optional<Attributes> targets = attributesOf(
        [&](char* names, std::size_t size) { return ::listxattr(target.c_str(), names, size); },
        [&](const char* name, char* value, std::size_t size) {
            return ::getxattr(target.c_str(), name, value, size);
        });
    const std::optional<Attributes> own =
        attributesOf([&](char* names, std::size_t size) { return ::flistxattr(file, names, size); },
                     [&](const char* name, char* value, std::size_t size) {
                         return ::fgetxattr(file, name, value, size);
                     });
    return targets && own && *targets == *own;
}

} // namespace

std::optional<std::filesystem::path> resolveLinks(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    for (int followed = 0;; ++followed) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return current;
        }
        if (followed == maxLinkHops || !mayFollow(current, info)) {
            return std::nullopt;
        }
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(current, error);
        if (error) {
            return std::nullopt;
        }
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
}

FileState inspect(const std::filesystem::path& path) {
    FileState state;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        state.kind = errno == ENOENT ? FileState::Kind::Missing : FileState::Kind::Untouchable;
        return state;
    }
    if (!S_ISREG(info.st_mode)) {
        state.kind = FileState::Kind::Untouchable;
        return state;
    }
    state.kind = FileState::Kind::Regular;
    // The effective ids decide, as they do for an open.
    state.writable = ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
    state.links = static_cast<unsigned long>(info.st_nlink);
    state.keptBits = info.st_mode & 07777;
    state.owner = info.st_uid;
    state.group = info.st_gid;
    return state;
}

StoredFile inspectStoredFile(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // A folder on the way that may not be searched can hide a stored file.
        return errno == ENOENT || errno == ENOTDIR ? StoredFile::None : StoredFile::Unreadable;
    }
    if (!S_ISREG(info.st_mode)) {
        return StoredFile::None;
    }
    // Non-blocking, in case something else took the name in between.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.valid()) {
        return errno == ENOENT ? StoredFile::None : StoredFile::Unreadable;
    }
    return isRegular(file.get()) ? StoredFile::Readable : StoredFile::None;
}

NewFile writeNewFile(const std::filesystem::path& path, std::string_view bytes,
                     const std::filesystem::path& target, const FileState& like,
                     std::optional<OpenFile>& holder) {
    // Until it has the old file's mode, nobody else may open what will hold that file's content.
    // A new file's mode is the creation mode through the umask, as the plain save makes it.
    const bool replacing = like.kind == FileState::Kind::Regular;
    if (!fitsFileSizeLimit(bytes.size())) {
        return NewFile::Failed;
    }
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           replacing ? 0600 : 0666));
    if (!file.valid()) {
        return errno == EEXIST ? NewFile::NameTaken : NewFile::NotMade;
    }
    // Locked from now until it has replaced the target, so that no other save takes it for a
    // leftover. One that did in the moment before the lock removes it: a fresh name is needed.
    // A file system without locks leaves it unlocked, and no save removes a leftover there.
    struct stat made {};
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0
            ? errno == EWOULDBLOCK
            : ::fstat(file.get(), &made) != 0 || made.st_nlink == 0) {
        return NewFile::NameTaken;
    }
    if (replacing && (::fchmod(file.get(), static_cast<mode_t>(like.keptBits)) != 0 ||
                      !takesOnAll(file.get(), target, like))) {
        removeFile(path);
        return NewFile::Unlike;
    }
    // Closing a second descriptor reports what closing reports, while the first keeps the lock.
    Descriptor writer(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
    const bool written = writer.valid() && writeAll(writer.get(), bytes);
    if (!writer.close() || !written) {
        removeFile(path);
        return NewFile::Failed;
    }
    holder.emplace(file.release());
    return NewFile::Written;
}

bool replace(OpenFile& file, const std::filesystem::path& source,
             const std::filesystem::path& target) {
    // The lock stays until the new name is taken, so that no other save removes the file first.
    const bool replaced = ::rename(source.c_str(), target.c_str()) == 0;
    file.close();
    return replaced;
}

bool moveIntoPlace(OpenFile& file, const std::filesystem::path& source,
                   const std::filesystem::path& target) {
    const bool moved =
        ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0;
    file.close();
    return moved;
}

void flushFolder(const std::filesystem::path& folder) {
    const Descriptor entries(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (entries.valid()) {
        ::fsync(entries.get());
    }
}

std::optional<OpenFile> OpenFile::openInPlace(const std::filesystem::path& path) {
    Descriptor file(::open(
        path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file.valid() || !isRegular(file.get())) {
        return std::nullopt;
    }
    return OpenFile(file.release());
}

OpenFile::~OpenFile() {
    if (native >= 0) {
        ::close(static_cast<int>(native));
    }
}

OpenFile::OpenFile(OpenFile&& other) noexcept : native(other.native) {
    other.native = -1;
}

std::optional<std::uint64_t> OpenFile::size() const {
    struct stat info {};
    if (::fstat(static_cast<int>(native), &info) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

bool OpenFile::writeAt(std::uint64_t offset, std::string_view bytes) {
    if (!fitsFileSizeLimit(offset + bytes.size())) {
        return false;
    }
    const int descriptor = static_cast<int>(native);
    while (!bytes.empty()) {
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
            return false;
        }
        const ssize_t written =
            ::pwrite(descriptor, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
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
    const int closing = static_cast<int>(native);
    native = -1;
    return ::close(closing) == 0;
}

bool removeFile(const std::filesystem::path& path) {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

unsigned long currentProcessId() {
    return static_cast<unsigned long>(::getpid());
}

std::optional<OpenFile> claimIfAbandoned(const std::filesystem::path& leftover, unsigned long) {
    Descriptor file(
        ::open(leftover.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat held {};
    struct stat named {};
    // Claimed only while this process holds its lock, and only if the name is still that file.
    if (!file.valid() || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0 ||
        ::fstat(file.get(), &held) != 0 || !S_ISREG(held.st_mode) ||
        ::lstat(leftover.c_str(), &named) != 0 || named.st_dev != held.st_dev ||
        named.st_ino != held.st_ino) {
        return std::nullopt;
    }
    return OpenFile(file.release());
}

} // namespace Varnix::platform::steps
