#include "platform/SaveSteps.h"

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace Varnix::platform::steps {

namespace {

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Attributes a replacement takes over; read-only files are never replaced.
constexpr DWORD keptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
// Attributes that the content's storage keeps, which a new file has only if it was made so.
constexpr DWORD storageAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_COMPRESSED |
                                    FILE_ATTRIBUTE_ENCRYPTED | FILE_ATTRIBUTE_SPARSE_FILE;

HANDLE handleOf(const OpenFile& file) {
    return reinterpret_cast<HANDLE>(file.handle());
}

OpenFile own(HANDLE handle) {
    return OpenFile(reinterpret_cast<std::intptr_t>(handle));
}

// Opens what is at the path, links followed, to look at it: no access to its content.
OpenFile openForLooking(const std::filesystem::path& path) {
    return own(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// The path of what an open handle reaches, in the long form, \\?\C:\..., which no MAX_PATH
// limits.
std::optional<std::filesystem::path> finalPath(const OpenFile& file) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = file.valid()
                                 ? GetFinalPathNameByHandleW(handleOf(file), path.data(),
                                                             static_cast<DWORD>(path.size()), 0)
                                 : 0;
        if (length == 0) {
            return std::nullopt;
        }
        const bool fits = length < path.size();
        path.resize(fits ? length : length + 1);
        if (fits) {
            return std::filesystem::path(path);
        }
    }
}

// Whether an open file, reached without following a reparse point at its end, is a link there.
bool isLink(const OpenFile& file) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    return !GetFileInformationByHandleEx(handleOf(file), FileAttributeTagInfo, &tag, sizeof tag) ||
           ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && isLinkTag(tag.ReparseTag));
}

// Opens the regular file at a final path for writing, never through a link planted since.
OpenFile openForWriting(const std::filesystem::path& path, DWORD disposition) {
    OpenFile file = own(CreateFileW(path.c_str(), GENERIC_WRITE, shareAll, nullptr, disposition,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    const bool regular =
        file.valid() && GetFileType(handleOf(file)) == FILE_TYPE_DISK &&
        GetFileInformationByHandle(handleOf(file), &information) &&
        !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && isLink(file));
    return regular ? std::move(file) : OpenFile();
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
    bool named = false;
    // None at all, or a file system without streams, if it fails.
    while (streams != INVALID_HANDLE_VALUE && !named) {
        named = std::wstring_view(stream.cStreamName) != L"::$DATA";
        if (!FindNextStreamW(streams, &stream)) {
            break;
        }
    }
    if (streams != INVALID_HANDLE_VALUE) {
        FindClose(streams);
    }
    return named;
}

// Whether the new file at path has all that the file at target has: the same owner and access
// control list (a new file takes the folder's, so one that was given its own differs), the same
// storage attributes, and no stream beside its content. What can't be read counts as different.
bool keepsWhatTheFileHas(const std::filesystem::path& path, const std::filesystem::path& target) {
    const DWORD made = GetFileAttributesW(path.c_str());
    const DWORD had = GetFileAttributesW(target.c_str());
    const std::vector<unsigned char> security = ownerAndAccess(path);
    return made != INVALID_FILE_ATTRIBUTES && had != INVALID_FILE_ATTRIBUTES &&
           (made & storageAttributes) == (had & storageAttributes) && !hasNamedStreams(target) &&
           !security.empty() && security == ownerAndAccess(target);
}

} // namespace

bool isLinkTag(unsigned long tag) {
    return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

std::optional<std::filesystem::path> resolveLinks(const std::filesystem::path& path) {
    // The folder's final path, and then the file's if something is there: a link to nothing
    // leads nowhere a save would write.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : L".";
    const std::optional<std::filesystem::path> finalFolder = finalPath(openForLooking(folder));
    if (!finalFolder) {
        return std::nullopt;
    }
    const std::filesystem::path inFolder = *finalFolder / path.filename();
    const OpenFile file = openForLooking(inFolder);
    if (file.valid()) {
        return finalPath(file);
    }
    const bool nothingThere = GetFileAttributesW(inFolder.c_str()) == INVALID_FILE_ATTRIBUTES &&
                              GetLastError() == ERROR_FILE_NOT_FOUND;
    return nothingThere ? std::optional<std::filesystem::path>(inFolder) : std::nullopt;
}

FileState inspect(const std::filesystem::path& path) {
    const OpenFile file = openForLooking(path);
    BY_HANDLE_FILE_INFORMATION information{};
    if (!file.valid()) {
        return {GetLastError() == ERROR_FILE_NOT_FOUND ? FileState::Kind::Missing
                                                       : FileState::Kind::Untouchable};
    }
    if (GetFileType(handleOf(file)) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(handleOf(file), &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return {FileState::Kind::Untouchable};
    }
    // The same open a save in place makes: refused for a read-only file and while another
    // program holds the file without sharing writes.
    return {FileState::Kind::Regular,
            !(information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) &&
                openForWriting(path, OPEN_EXISTING).valid(),
            information.nNumberOfLinks, information.dwFileAttributes & keptAttributes};
}

StoredFile inspectStoredFile(const std::filesystem::path& path) {
    const OpenFile file = own(CreateFileW(path.c_str(), GENERIC_READ, shareAll, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    const DWORD error = GetLastError();
    if (file.valid() || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        return file.valid() && GetFileType(handleOf(file)) == FILE_TYPE_DISK ? StoredFile::Readable
                                                                             : StoredFile::None;
    }
    // Refused: held without read sharing, no read permission, or a folder.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
               ? StoredFile::None
               : StoredFile::Unreadable;
}

OpenFile openInPlace(const std::filesystem::path& path) {
    return openForWriting(path, OPEN_ALWAYS);
}

NewFile writeNewFile(const std::filesystem::path& path, std::string_view bytes,
                     const std::filesystem::path& target, const FileState& like, OpenFile& holder) {
    // CREATE_NEW fails on any existing name, a link included, and never opens it. Shared with
    // nobody while it is held, which tells other saves it is no leftover.
    OpenFile file = own(CreateFileW(
        path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        like.keptBits != 0 ? static_cast<DWORD>(like.keptBits) : FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? NewFile::NameTaken
                                                                           : NewFile::NotMade;
    }
    const bool written = file.writeAt(0, bytes);
    const bool keeps = like.kind != FileState::Kind::Regular || keepsWhatTheFileHas(path, target);
    if (!written || !keeps) {
        file.close();
        removeFile(path);
        return written ? NewFile::Unlike : NewFile::Failed;
    }
    holder = std::move(file);
    return NewFile::Written;
}

bool rename(OpenFile& file, const std::filesystem::path& source,
            const std::filesystem::path& target, bool replacing) {
    // One rename, which no reader ever finds half done; the new file was made like the old one.
    file.close();
    return MoveFileExW(source.c_str(), target.c_str(),
                       replacing ? MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH
                                 : MOVEFILE_WRITE_THROUGH) != 0;
}

void flushFolder(const std::filesystem::path&) {
    // The file system journals its folders' entries; only a file's data needs flushing.
}

OpenFile::~OpenFile() {
    if (valid()) {
        CloseHandle(reinterpret_cast<HANDLE>(native));
    }
}

std::optional<std::uint64_t> OpenFile::size() const {
    LARGE_INTEGER size{};
    return GetFileSizeEx(reinterpret_cast<HANDLE>(native), &size) && size.QuadPart >= 0
               ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(size.QuadPart))
               : std::nullopt;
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
    return !valid() || CloseHandle(reinterpret_cast<HANDLE>(std::exchange(native, -1))) != 0;
}

bool removeFile(const std::filesystem::path& path) {
    return DeleteFileW(path.c_str()) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND;
}

unsigned long currentProcessId() {
    return GetCurrentProcessId();
}

OpenFile claimIfAbandoned(const std::filesystem::path& leftover) {
    // A saver holds its temporary file open, sharing nothing, for as long as it may still use it,
    // so an open that shares everything is refused while it does. Shared for deleting and
    // renaming, which the claimant does next.
    return own(CreateFileW(leftover.c_str(), GENERIC_READ | GENERIC_WRITE, shareAll, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                           nullptr));
}

} // namespace Varnix::platform::steps
