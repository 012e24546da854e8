#include "platform/FileSave.h"

#include "platform/SaveSteps.h"

#include <charconv>
#include <mutex>
#include <random>
#include <set>
#include <system_error>
#include <vector>

namespace Varnix::platform {

namespace {

constexpr std::string_view temporarySuffix = ".tmp";
constexpr std::size_t randomDigits = 16;
// Names are random, so a taken one means something else is at work in the folder.
constexpr int temporaryAttempts = 8;

unsigned long long freshRandom() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    return generator();
}

// Whether this is the process's first save to target. Leftovers are looked for once per process,
// so that a save, a drag's every frame, costs the same however many files share its folder. A
// forked child is a process of its own. The lock guards only the set, never a file operation.
bool firstSaveTo(const std::filesystem::path& target) {
    static std::mutex mutex;
    static unsigned long process = 0;
    static std::set<std::filesystem::path> saved;
    const std::lock_guard lock(mutex);
    if (process != steps::currentProcessId()) {
        process = steps::currentProcessId();
        saved.clear();
    }
    return saved.insert(target).second;
}

// This process's temporary files that could not be removed when their replace was refused, as
// while an indexer or a virus scanner holds one: removed at the next saves instead, so that
// refused saves don't leave one file each while the process runs.
class Unremoved {
public:
    void add(const std::filesystem::path& temporary) {
        const std::lock_guard lock(mutex);
        files.push_back(temporary);
    }
    void removeWhatCanBe() {
        const std::lock_guard lock(mutex);
        std::erase_if(files,
                      [](const std::filesystem::path& file) { return steps::removeFile(file); });
    }

private:
    std::mutex mutex;
    std::vector<std::filesystem::path> files;
};

Unremoved unremoved;

// Temporary files that a killed process left: regular files of the pattern that no save holds.
// A running save's temporary file may be about to replace the target.
void removeLeftovers(const std::filesystem::path& target) {
    std::error_code error;
    std::filesystem::directory_iterator entries(target.parent_path(), error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::optional<unsigned long> owner =
            temporaryFileOwner(target.filename(), entries->path().filename());
        std::error_code statusError;
        if (owner &&
            entries->symlink_status(statusError).type() == std::filesystem::file_type::regular) {
            steps::removeIfAbandoned(entries->path(), *owner);
        }
    }
}

// Rewrites the file where it is without a moment at which it holds less than whole lines. The
// new length is reached with blank lines first, so that a full disk or a size limit shows before
// any old byte changes; then one write of the whole content, padded with blank lines to the old
// length; then the length. A kill can't split one small write of a regular file, so whatever the
// moment, the file holds the old lines or the new ones, at most followed by blank lines.
bool writeInPlace(const std::filesystem::path& path, std::string_view bytes) {
    std::optional<steps::OpenFile> file = steps::OpenFile::openInPlace(path);
    if (!file) {
        return false;
    }
    const std::optional<std::uint64_t> oldSize = file->size();
    if (!oldSize) {
        return false;
    }
    if (bytes.size() > *oldSize) {
        const std::string reserve(bytes.size() - static_cast<std::size_t>(*oldSize), '\n');
        if (!file->writeAt(*oldSize, reserve)) {
            // Whatever part of the reserve the disk took goes again.
            file->setSize(*oldSize);
            return false;
        }
    }
    std::string padded(bytes);
    if (*oldSize > bytes.size()) {
        padded.resize(static_cast<std::size_t>(*oldSize), '\n');
    }
    const bool written = file->writeAt(0, padded) && file->setSize(bytes.size());
    return file->close() && written;
}

} // namespace

StoredFile inspectStoredFile(const std::filesystem::path& path) {
    return steps::inspectStoredFile(path);
}

std::filesystem::path temporaryFileName(const std::filesystem::path& fileName,
                                        unsigned long processId, unsigned long long random) {
    char digits[randomDigits + 1] = {};
    const auto hex = std::to_chars(digits, digits + randomDigits, random, 16);
    const std::string randomPart =
        std::string(randomDigits - static_cast<std::size_t>(hex.ptr - digits), '0') + digits;
    std::filesystem::path name = fileName;
    name += "." + std::to_string(processId) + "." + randomPart + std::string(temporarySuffix);
    return name;
}

std::optional<unsigned long> temporaryFileOwner(const std::filesystem::path& fileName,
                                                const std::filesystem::path& name) {
    // Compared in the platform's own characters: the file's name may be any, the rest is ours.
    const std::filesystem::path::string_type& whole = name.native();
    const std::filesystem::path::string_type& base = fileName.native();
    if (whole.size() <= base.size() || whole.compare(0, base.size(), base) != 0) {
        return std::nullopt;
    }
    std::string rest;
    for (const auto c : whole.substr(base.size())) {
        if (c < 0x20 || c > 0x7e) {
            return std::nullopt;
        }
        rest.push_back(static_cast<char>(c));
    }
    std::string_view tail(rest);
    if (!tail.starts_with('.') || !tail.ends_with(temporarySuffix)) {
        return std::nullopt;
    }
    tail = tail.substr(1, tail.size() - 1 - temporarySuffix.size());
    const std::size_t dot = tail.find('.');
    if (dot == 0 || dot == std::string_view::npos || tail.size() - dot - 1 != randomDigits) {
        return std::nullopt;
    }
    for (const char c : tail.substr(dot + 1)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return std::nullopt;
        }
    }
    unsigned long processId = 0;
    const auto [end, parseError] = std::from_chars(tail.data(), tail.data() + dot, processId);
    if (parseError != std::errc() || end != tail.data() + dot) {
        return std::nullopt;
    }
    return processId;
}

bool saveFile(const std::filesystem::path& path, std::string_view bytes) {
    using Kind = steps::FileState::Kind;
    const std::optional<std::filesystem::path> target = steps::resolveLinks(path);
    if (!target) {
        return false;
    }
    const steps::FileState state = steps::inspect(*target);
    if (state.kind == Kind::Untouchable || (state.kind == Kind::Regular && !state.writable)) {
        return false;
    }
    // A replace would give the target a new identity and leave its other names with the old one.
    if (state.kind == Kind::Regular && state.links > 1) {
        return writeInPlace(*target, bytes);
    }
    if (firstSaveTo(*target)) {
        removeLeftovers(*target);
    }
    unremoved.removeWhatCanBe();
    const std::filesystem::path folder = target->parent_path();
    for (int attempt = 0; attempt < temporaryAttempts; ++attempt) {
        const std::filesystem::path temporary =
            folder /
            temporaryFileName(target->filename(), steps::currentProcessId(), freshRandom());
        std::optional<steps::OpenFile> holder;
        switch (steps::writeNewFile(temporary, bytes, *target, state, holder)) {
        case steps::NewFile::Written:
            if (steps::replace(temporary, *target)) {
                return true;
            }
            // Refused, for example while another program holds the file open on Windows.
            if (!steps::removeFile(temporary)) {
                unremoved.add(temporary);
            }
            return writeInPlace(*target, bytes);
        case steps::NewFile::Failed:
            // The disk took no complete copy; writing in place would empty the file for good.
            return false;
        case steps::NewFile::NotMade:
            // A folder that takes no new files can still hold a file that may be rewritten.
            return writeInPlace(*target, bytes);
        case steps::NewFile::Unlike:
            // A replacement would take the file from its owner or drop what guards it.
            return writeInPlace(*target, bytes);
        case steps::NewFile::NameTaken:
            break;
        }
    }
    return writeInPlace(*target, bytes);
}

} // namespace Varnix::platform
