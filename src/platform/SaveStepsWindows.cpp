#include "platform/SaveSteps.h"

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// Defined by MinGW's headers but only by the driver kit's among Microsoft's; the reparse data
// buffer's documented flag for a target relative to the link's folder.
#ifndef SYMLINK_FLAG_RELATIVE
#define SYMLINK_FLAG_RELATIVE 0x00000001
#endif

namespace Varnix::platform::steps {

namespace {

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The most reparse points the system's own open follows on one path.
constexpr int maxLinkHops = 63;
// Attributes a replacement takes over; read-only files are never replaced.
constexpr DWORD keptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

class Handle {
public:
    explicit Handle(HANDLE handle) : value(handle) {}
    ~Handle() {
        if (valid()) {
            CloseHandle(value);
        }
    }
    Handle(Handle&& other) noexcept : value(other.release()) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const { return value; }
    bool valid() const { return value != INVALID_HANDLE_VALUE; }
    // Hands the handle over; it is no longer closed here.
    HANDLE release() {
        const HANDLE released = value;
        value = INVALID_HANDLE_VALUE;
        return released;
    }
    // Closes now; false if closing reported an error.
    bool close() {
        const HANDLE closing = value;
        value = INVALID_HANDLE_VALUE;
        return CloseHandle(closing) != 0;
    }

private:
    HANDLE value;
};

bool writeAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk =
            bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) {
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

// Characters a temporary file's name adds to the file's: ".PID.16HEX.tmp".
constexpr std::size_t temporaryNameExtra = 32;

// A path whose temporary file would pass MAX_PATH in the form without that limit,
// \\?\C:\... or \\?\UNC\server\share\...; otherwise unchanged. Near the limit the file could
// otherwise only be written in place.
std::filesystem::path longPathForm(const std::filesystem::path& path) {
    // The long form is taken as it stands, so separators, "." and ".." are resolved first.
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) {
            return path;
        }
        const bool fits = length < full.size();
        full.resize(fits ? length : length + 1);
        if (fits) {
            break;
        }
    }
    if (full.size() + temporaryNameExtra < MAX_PATH || full.starts_with(L"\\\\?\\") ||
        full.starts_with(L"\\\\.\\")) {
        return path;
    }
    if (full.starts_with(L"\\\\")) {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

// Whether a reparse point that an open handle reaches, opened without following it, is a link;
// one whose tag can't be read counts as one.
bool isLink(HANDLE file) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    return !GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) ||
           ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && isLinkTag(tag.ReparseTag));
}

// Whether the reparse point at the path itself, not where it leads, is a link.
bool isLink(const std::filesystem::path& path) {
    const Handle file(
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return file.valid() && isLink(file.get());
}

// Opens the regular file at a final path for writing, never through a link planted there since.
Handle openForWriting(const std::filesystem::path& path, DWORD disposition) {
    Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, shareAll, nullptr, disposition,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (file.valid() &&
        (GetFileType(file.get()) != FILE_TYPE_DISK ||
         !GetFileInformationByHandle(file.get(), &information) ||
         (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
         ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && isLink(file.get())))) {
        return Handle(INVALID_HANDLE_VALUE);
    }
    return file;
}

// Opens what is at the path, links followed, to look at it: no access to its content.
Handle openForLooking(const std::filesystem::path& path) {
    return Handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// The path of what an open handle reaches, in the long form.
std::optional<std::filesystem::path> finalPath(HANDLE file) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
        if (length == 0) {
            return std::nullopt;
        }
        if (length < buffer.size()) {
            return std::filesystem::path(std::wstring(buffer.data(), length));
        }
        buffer.resize(length + 1);
    }
}

// The documented head of a symbolic link's reparse data (REPARSE_DATA_BUFFER), which the
// headers for programs don't declare; the names follow it.
struct SymbolicLinkData {
    ULONG tag;
    USHORT dataLength;
    USHORT reserved;
    USHORT substituteNameOffset; // bytes, from the end of this head
    USHORT substituteNameLength;
    USHORT printNameOffset;
    USHORT printNameLength;
    ULONG flags;
};
static_assert(sizeof(SymbolicLinkData) == 20);

// Where a symbolic link points, read from the link itself, so its target need not exist; null
// for anything but a symbolic link, or a link that can't be read.
std::optional<std::filesystem::path> linkTarget(const std::filesystem::path& link) {
    const Handle file(
        CreateFileW(link.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    std::vector<unsigned char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD got = 0;
    SymbolicLinkData head{};
    if (!file.valid() ||
        !DeviceIoControl(file.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                         static_cast<DWORD>(data.size()), &got, nullptr) ||
        got < sizeof head) {
        return std::nullopt;
    }
    std::memcpy(&head, data.data(), sizeof head);
    if (head.tag != IO_REPARSE_TAG_SYMLINK) {
        return std::nullopt;
    }
    const auto name = [&](USHORT offset, USHORT length) {
        std::wstring text;
        if (sizeof head + offset + length <= got) {
            text.resize(length / sizeof(wchar_t));
            std::memcpy(text.data(), data.data() + sizeof head + offset,
                        text.size() * sizeof(wchar_t));
        }
        return text;
    };
    std::wstring target = name(head.printNameOffset, head.printNameLength);
    if (target.empty()) {
        // The system's own form of the name, \??\C:\..., is the long form to a program.
        target = name(head.substituteNameOffset, head.substituteNameLength);
        if (target.starts_with(L"\\??\\")) {
            target.replace(0, 4, L"\\\\?\\");
        }
    }
    if (target.empty()) {
        return std::nullopt;
    }
    return head.flags & SYMLINK_FLAG_RELATIVE ? link.parent_path() / target
                                              : std::filesystem::path(target);
}

// The file's owner and access control list as the system gives them, self-relative; empty if
// they can't be read.
std::vector<unsigned char> ownerAndAccess(const std::filesystem::path& path) {
    constexpr SECURITY_INFORMATION wanted = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD needed = 0;
    GetFileSecurityW(path.c_str(), wanted, nullptr, 0, &needed);
    std::vector<unsigned char> descriptor(needed);
    if (needed == 0 ||
        !GetFileSecurityW(path.c_str(), wanted, descriptor.data(), needed, &needed)) {
        descriptor.clear();
    }
    return descriptor;
}

// Whether a file has a stream of its own beside its content, which a replacement would drop.
bool hasNamedStreams(const std::filesystem::path& path) {
    WIN32_FIND_STREAM_DATA stream{};
    const HANDLE streams = FindFirstStreamW(path.c_str(), FindStreamInfoStandard, &stream, 0);
    if (streams == INVALID_HANDLE_VALUE) {
        // None at all, or a file system without streams.
        return false;
    }
    bool named = false;
    do {
        named = named || std::wstring_view(stream.cStreamName) != L"::$DATA";
    } while (!named && FindNextStreamW(streams, &stream));
    FindClose(streams);
    return named;
}

// Whether the new file at path has all that the file at target has: the same owner and access
// control list (a new file takes the folder's, so one that was given its own differs), the same
// attributes that the content's storage keeps, and no stream the target has beside its content.
// What can't be read counts as different.
bool keepsWhatTheFileHas(const std::filesystem::path& path, const std::filesystem::path& target) {
    constexpr DWORD storage = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                              FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_COMPRESSED |
                              FILE_ATTRIBUTE_ENCRYPTED | FILE_ATTRIBUTE_SPARSE_FILE;
    const DWORD made = GetFileAttributesW(path.c_str());
    const DWORD had = GetFileAttributesW(target.c_str());
    if (made == INVALID_FILE_ATTRIBUTES || had == INVALID_FILE_ATTRIBUTES ||
        (made & storage) != (had & storage) || hasNamedStreams(target)) {
        return false;
    }
    const std::vector<unsigned char> madeSecurity = ownerAndAccess(path);
    const std::vector<unsigned char> hadSecurity = ownerAndAccess(target);
    return !madeSecurity.empty() && madeSecurity == hadSecurity;
}

} // namespace

std::optional<std::filesystem::path> resolveLinks(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    for (int followed = 0;; ++followed) {
        const DWORD attributes = GetFileAttributesW(current.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
            !isLink(current)) {
            return longPathForm(current);
        }
        const Handle target = openForLooking(current);
        const DWORD error = GetLastError();
        if (target.valid()) {
            return finalPath(target.get());
        }
        // A link to nothing yet leads to where the file is to be made, as on POSIX; one that
        // can't be followed otherwise, an unreachable share for example, to no save.
        if ((error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) ||
            followed == maxLinkHops) {
            return std::nullopt;
        }
        const std::optional<std::filesystem::path> next = linkTarget(current);
        if (!next) {
            return std::nullopt;
        }
        current = *next;
    }
}

FileState inspect(const std::filesystem::path& path) {
    FileState state;
    const Handle file = openForLooking(path);
    if (!file.valid()) {
        const DWORD error = GetLastError();
        state.kind =
            error == ERROR_FILE_NOT_FOUND ? FileState::Kind::Missing : FileState::Kind::Untouchable;
        return state;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(file.get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(file.get(), &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        state.kind = FileState::Kind::Untouchable;
        return state;
    }
    state.kind = FileState::Kind::Regular;
    state.links = information.nNumberOfLinks;
    state.keptBits = information.dwFileAttributes & keptAttributes;
    // The same open a plain save makes: refused for a read-only file and while another program
    // holds the file without sharing writes.
    state.writable = !(information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) &&
                     openForWriting(path, OPEN_EXISTING).valid();
    return state;
}

StoredFile inspectStoredFile(const std::filesystem::path& path) {
    const Handle file(CreateFileW(path.c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.valid()) {
        return GetFileType(file.get()) == FILE_TYPE_DISK ? StoredFile::Readable : StoredFile::None;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        return StoredFile::None;
    }
    // Refused: held without read sharing, no read permission, or a folder.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
               ? StoredFile::None
               : StoredFile::Unreadable;
}

bool isLinkTag(unsigned long tag) {
    return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

NewFile writeNewFile(const std::filesystem::path& path, std::string_view bytes,
                     const std::filesystem::path& target, const FileState& like,
                     std::optional<OpenFile>& holder) {
    const DWORD attributes =
        like.keptBits != 0 ? static_cast<DWORD>(like.keptBits) : FILE_ATTRIBUTE_NORMAL;
    // CREATE_NEW fails on any existing name, a link included, and never opens it.
    Handle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? NewFile::NameTaken
                                                                           : NewFile::NotMade;
    }
    if (!writeAll(file.get(), bytes)) {
        file.close();
        removeFile(path);
        return NewFile::Failed;
    }
    if (like.kind == FileState::Kind::Regular && !keepsWhatTheFileHas(path, target)) {
        file.close();
        removeFile(path);
        return NewFile::Unlike;
    }
    holder.emplace(reinterpret_cast<std::intptr_t>(file.release()));
    return NewFile::Written;
}

bool replace(OpenFile& file, const std::filesystem::path& source,
             const std::filesystem::path& target) {
    // One rename, which no reader ever finds half done; the new file was made like the old one
    // (writeNewFile), or the save writes in place.
    file.close();
    return MoveFileExW(source.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool moveIntoPlace(OpenFile& file, const std::filesystem::path& source,
                   const std::filesystem::path& target) {
    file.close();
    return MoveFileExW(source.c_str(), target.c_str(), 0) != 0;
}

void flushFolder(const std::filesystem::path&) {
    // The file system journals its folders' entries; only a file's data needs flushing.
}

std::optional<OpenFile> OpenFile::openInPlace(const std::filesystem::path& path) {
    Handle file = openForWriting(path, OPEN_ALWAYS);
    if (!file.valid()) {
        return std::nullopt;
    }
    const HANDLE handle = file.release();
    return OpenFile(reinterpret_cast<std::intptr_t>(handle));
}

OpenFile::~OpenFile() {
    if (native != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(native));
    }
}

OpenFile::OpenFile(OpenFile&& other) noexcept : native(other.native) {
    other.native = -1;
}

std::optional<std::uint64_t> OpenFile::size() const {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(reinterpret_cast<HANDLE>(native), &size) || size.QuadPart < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

bool OpenFile::writeAt(std::uint64_t offset, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk =
            bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD written = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(native), bytes.data(), chunk, &written, &at) ||
            written == 0) {
            return false;
        }
        bytes.remove_prefix(written);
        offset += written;
    }
    return true;
}

bool OpenFile::setSize(std::uint64_t size) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return SetFileInformationByHandle(reinterpret_cast<HANDLE>(native), FileEndOfFileInfo, &end,
                                      sizeof(end)) != 0;
}

bool OpenFile::flush() {
    return FlushFileBuffers(reinterpret_cast<HANDLE>(native)) != 0;
}

bool OpenFile::close() {
    const auto closing = reinterpret_cast<HANDLE>(native);
    native = -1;
    return CloseHandle(closing) != 0;
}

bool removeFile(const std::filesystem::path& path) {
    return DeleteFileW(path.c_str()) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND;
}

unsigned long currentProcessId() {
    return GetCurrentProcessId();
}

std::optional<OpenFile> claimIfAbandoned(const std::filesystem::path& leftover, unsigned long) {
    // A saver holds its temporary file open, sharing nothing, for as long as it may still use it,
    // so an open that shares everything is refused while it does. Shared for deleting and
    // renaming, which the claimant does next.
    Handle file(CreateFileW(leftover.c_str(), GENERIC_READ | GENERIC_WRITE, shareAll, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                            nullptr));
    if (!file.valid()) {
        return std::nullopt;
    }
    return OpenFile(reinterpret_cast<std::intptr_t>(file.release()));
}

} // namespace Varnix::platform::steps
