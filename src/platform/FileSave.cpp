#include "platform/FileSave.h"

#include "platform/SaveSteps.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <system_error>
#include <variant>
#include <vector>

namespace Varnix::platform {

namespace {

constexpr std::string_view temporarySuffix = ".tmp";
constexpr std::size_t randomDigits = 16;
// Names are random, so a taken one means something else is at work in the folder.
constexpr int temporaryAttempts = 8;

// Temporary files of the pattern beside target, regular files only, with their owners.
template <class Visit> void eachTemporary(const std::filesystem::path& target, Visit visit) {
    std::error_code error;
    std::filesystem::directory_iterator entries(target.parent_path(), error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::optional<unsigned long> owner =
            temporaryFileOwner(target.filename(), entries->path().filename());
        std::error_code statusError;
        if (owner &&
            entries->symlink_status(statusError).type() == std::filesystem::file_type::regular) {
            visit(entries->path(), *owner);
        }
    }
}

// Temporary files that a killed process left: regular files of the pattern that no save holds.
// A running save's temporary file may be about to replace the target.
void removeLeftovers(const std::filesystem::path& target) {
    eachTemporary(target, [](const std::filesystem::path& leftover, unsigned long owner) {
        if (std::optional<steps::OpenFile> claimed = steps::claimIfAbandoned(leftover, owner)) {
            steps::removeFile(leftover);
        }
    });
}

// Rewrites the file where it is without a moment at which it holds less than whole lines. The
// new length is reached with blank lines first and flushed, so that a full disk or a size limit
// shows before any old byte changes and a power cut can't leave a length whose blocks were never
// written; then one write of the whole content, padded with blank lines to the old length; then
// the length, and a flush. A kill can't split one small write of a regular file, so whatever the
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
        if (!file->writeAt(*oldSize, reserve) || !file->flush()) {
            // Whatever part of the reserve the disk took goes again.
            file->setSize(*oldSize);
            return false;
        }
    }
    std::string padded(bytes);
    if (*oldSize > bytes.size()) {
        padded.resize(static_cast<std::size_t>(*oldSize), '\n');
    }
    const bool written = file->writeAt(0, padded) && file->setSize(bytes.size()) && file->flush();
    return file->close() && written;
}

bool saveInPlace(const std::filesystem::path& path, std::string_view bytes, Durability durability) {
    // A reader of a file written in place can catch a write half copied, so a burst writes it
    // once, at its end.
    return durability == Durability::Deferred || writeInPlace(path, bytes);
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

FileSaver::FileSaver() : random(std::random_device{}()) {}

FileSaver::~FileSaver() = default;

struct FileSaver::Held {
    std::filesystem::path target;
    std::filesystem::path temporary;
    steps::OpenFile file;
};

void FileSaver::removeTemporary(const std::filesystem::path& temporary) {
    if (!steps::removeFile(temporary)) {
        unremoved.push_back(temporary);
    }
}

void FileSaver::discard(Held& held) {
    held.file.close();
    removeTemporary(held.temporary);
}

// A fresh temporary file beside target that holds bytes, or why there is none.
std::variant<std::unique_ptr<FileSaver::Held>, steps::NewFile>
FileSaver::newTemporary(const std::filesystem::path& target, const steps::FileState& state,
                        std::string_view bytes) {
    for (int attempt = 0; attempt < temporaryAttempts; ++attempt) {
        const std::filesystem::path temporary =
            target.parent_path() /
            temporaryFileName(target.filename(), steps::currentProcessId(), random());
        std::optional<steps::OpenFile> holder;
        const steps::NewFile made = steps::writeNewFile(temporary, bytes, target, state, holder);
        if (made == steps::NewFile::Written) {
            return std::make_unique<Held>(Held{target, temporary, std::move(*holder)});
        }
        if (made != steps::NewFile::NameTaken) {
            return made;
        }
    }
    return steps::NewFile::NameTaken;
}

// Flushes the held temporary file and puts it in the target's place.
bool FileSaver::commit(Held& held, std::string_view bytes) {
    if (!held.file.flush()) {
        // The disk took no complete copy; writing in place would risk the file for good.
        discard(held);
        return false;
    }
    if (steps::replace(held.file, held.temporary, held.target)) {
        steps::flushFolder(held.target.parent_path());
        return true;
    }
    // Refused, for example while another program holds the file open on Windows. A replace
    // refused half-way may have moved the old file aside already, leaving the temporary file the
    // only copy: it goes only once the target holds the content again.
    const bool written = writeInPlace(held.target, bytes);
    if (written || steps::inspect(held.target).kind != steps::FileState::Kind::Missing) {
        removeTemporary(held.temporary);
    }
    return written;
}

bool FileSaver::save(const std::filesystem::path& path, std::string_view bytes,
                     Durability durability) {
    using Kind = steps::FileState::Kind;
    const std::optional<std::filesystem::path> target = steps::resolveLinks(path);
    if (!target) {
        return false;
    }
    const steps::FileState state = steps::inspect(*target);
    if (state.kind == Kind::Untouchable || (state.kind == Kind::Regular && !state.writable)) {
        return false;
    }
    // The burst's temporary file, if it is this target's.
    std::unique_ptr<Held> reused = std::move(burst);
    if (reused && reused->target != *target) {
        discard(*reused);
        reused.reset();
    }
    // A replace would give the target a new identity and leave its other names with the old one.
    if (state.kind == Kind::Regular && state.links > 1) {
        if (reused) {
            discard(*reused);
        }
        return saveInPlace(*target, bytes, durability);
    }
    // Leftovers are looked for once per file, so that a save, a drag's every frame, costs the
    // same however many files share its folder.
    if (leftoversRemovedFor != *target) {
        removeLeftovers(*target);
        leftoversRemovedFor = *target;
    }
    std::erase_if(unremoved,
                  [](const std::filesystem::path& file) { return steps::removeFile(file); });
    if (reused && !(reused->file.writeAt(0, bytes) && reused->file.setSize(bytes.size()))) {
        discard(*reused);
        reused.reset();
    }
    if (!reused) {
        std::variant<std::unique_ptr<Held>, steps::NewFile> made =
            newTemporary(*target, state, bytes);
        if (const steps::NewFile* why = std::get_if<steps::NewFile>(&made)) {
            // The disk took no complete copy, and writing in place would empty the file for
            // good. Otherwise a folder that takes no new files can still hold a file that may
            // be rewritten, and a replacement would take the file from its owner or drop what
            // guards it.
            return *why != steps::NewFile::Failed && saveInPlace(*target, bytes, durability);
        }
        reused = std::move(std::get<std::unique_ptr<Held>>(made));
    }
    if (durability == Durability::Deferred) {
        burst = std::move(reused);
        return true;
    }
    return commit(*reused, bytes);
}

bool recoverLeftover(const std::filesystem::path& path,
                     const std::function<bool(std::string_view content)>& whole) {
    using Kind = steps::FileState::Kind;
    const std::optional<std::filesystem::path> target = steps::resolveLinks(path);
    if (!target) {
        return false;
    }
    const steps::FileState state = steps::inspect(*target);
    // A file that is there is replaced only as a save would replace it, and only by what was
    // written after it: the system's clock for files ticks in milliseconds, and within one tick
    // the temporary file, made after the file's last save, is the later.
    std::optional<std::filesystem::file_time_type> stored;
    if (state.kind == Kind::Regular) {
        std::error_code error;
        stored = std::filesystem::last_write_time(*target, error);
        if (error || !state.writable || state.links > 1) {
            return false;
        }
    } else if (state.kind != Kind::Missing) {
        return false;
    }
    struct Candidate {
        std::filesystem::path leftover;
        std::filesystem::file_time_type written;
    };
    std::vector<Candidate> candidates;
    eachTemporary(*target, [&](const std::filesystem::path& leftover, unsigned long) {
        std::error_code error;
        const auto written = std::filesystem::last_write_time(leftover, error);
        if (!error && (!stored || written >= *stored)) {
            candidates.push_back({leftover, written});
        }
    });
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.written > b.written; });
    for (const Candidate& candidate : candidates) {
        const std::optional<unsigned long> owner =
            temporaryFileOwner(target->filename(), candidate.leftover.filename());
        std::optional<steps::OpenFile> claimed =
            steps::claimIfAbandoned(candidate.leftover, *owner);
        if (!claimed) {
            continue;
        }
        // Closed again before the move, which Windows refuses while a stream has it open.
        const std::optional<std::string> content = [&]() -> std::optional<std::string> {
            std::ifstream in(candidate.leftover, std::ios::binary);
            std::string read{std::istreambuf_iterator<char>(in), {}};
            return in.bad() ? std::nullopt : std::optional<std::string>(std::move(read));
        }();
        if (!content || !whole(*content) || !claimed->flush()) {
            continue;
        }
        const bool moved = stored ? steps::replace(*claimed, candidate.leftover, *target)
                                  : steps::moveIntoPlace(*claimed, candidate.leftover, *target);
        if (moved) {
            steps::flushFolder(target->parent_path());
        }
        return moved;
    }
    return false;
}

} // namespace Varnix::platform
