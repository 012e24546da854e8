#include "platform/FileSave.h"

#include "platform/SaveSteps.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace Varnix::platform {

namespace {

using steps::FileState;
using steps::NewFile;
using steps::OpenFile;
using Kind = FileState::Kind;

constexpr std::string_view temporarySuffix = ".tmp";
constexpr std::size_t randomDigits = 16;
// Names are random, so a taken one means something else is at work in the folder.
constexpr int temporaryAttempts = 8;

// Rewrites the file where it is without a moment at which it holds less than whole lines. The new
// length is reached with blank lines and flushed first, so that a full disk or a size limit shows
// before any old byte changes; then one write of the content, padded with blank lines to the old
// length, and a flush; then a shorter length, and a flush. A journal may take a length before the
// data written ahead of it: a shorter length set before the content is on the disk could cut the
// old lines short, and after a power cut while the reserve is unflushed, ext4 may show zero bytes
// in the place of its blank lines. A kill can't split one small write, so the file holds the old
// lines or the new, at most followed by blank lines.
bool writeInPlace(const std::filesystem::path& path, std::string_view bytes) {
    OpenFile file = steps::openInPlace(path);
    const std::optional<std::uint64_t> oldSize = file.valid() ? file.size() : std::nullopt;
    if (!oldSize) {
        return false;
    }
    if (bytes.size() > *oldSize &&
        (!file.writeAt(*oldSize, std::string(bytes.size() - *oldSize, '\n')) || !file.flush())) {
        file.setSize(*oldSize); // whatever part of the reserve the disk took goes again
        return false;
    }
    std::string padded(bytes);
    padded.resize(std::max<std::size_t>(bytes.size(), *oldSize), '\n');
    const bool written = file.writeAt(0, padded) && file.flush() &&
                         (bytes.size() >= *oldSize || (file.setSize(bytes.size()) && file.flush()));
    return file.close() && written;
}

// A temporary file of the target's, claimed from the saver that left it.
struct Leftover {
    std::filesystem::path path;
    std::filesystem::file_time_type written;
    OpenFile file;
};

// The target's temporary files that no save holds any more, regular files only, newest first.
std::vector<Leftover> abandoned(const std::filesystem::path& target) {
    std::vector<Leftover> found;
    std::error_code error;
    std::filesystem::directory_iterator entries(target.parent_path(), error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::filesystem::path& path = entries->path();
        std::error_code seen;
        if (isTemporaryFileOf(target.filename(), path.filename()) &&
            entries->symlink_status(seen).type() == std::filesystem::file_type::regular) {
            OpenFile claimed = steps::claimIfAbandoned(path);
            const auto written = std::filesystem::last_write_time(path, seen);
            if (claimed.valid() && !seen) {
                found.push_back({path, written, std::move(claimed)});
            }
        }
    }
    std::sort(found.begin(), found.end(),
              [](const Leftover& a, const Leftover& b) { return a.written > b.written; });
    return found;
}

std::optional<std::string> contentOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string content{std::istreambuf_iterator<char>(in), {}};
    return in.bad() ? std::nullopt : std::optional<std::string>(std::move(content));
}

} // namespace

StoredFile inspectStoredFile(const std::filesystem::path& path) {
    return steps::inspectStoredFile(path);
}

std::filesystem::path temporaryFileName(const std::filesystem::path& fileName,
                                        unsigned long processId, unsigned long long random) {
    char tail[48];
    std::snprintf(tail, sizeof tail, ".%lu.%016llx%s", processId, random, temporarySuffix.data());
    std::filesystem::path name = fileName;
    name += tail;
    return name;
}

bool isTemporaryFileOf(const std::filesystem::path& fileName, const std::filesystem::path& name) {
    // Compared in the platform's own characters: the file's name may be any, the rest is ours.
    const std::filesystem::path::string_type& whole = name.native();
    const std::filesystem::path::string_type& base = fileName.native();
    if (whole.size() <= base.size() || whole.compare(0, base.size(), base) != 0) {
        return false;
    }
    std::string rest;
    for (const auto c : whole.substr(base.size())) {
        if (c < 0x20 || c > 0x7e) {
            return false;
        }
        rest.push_back(static_cast<char>(c));
    }
    const auto only = [&rest](std::size_t from, std::size_t to, const char* allowed) {
        return from < to && rest.find_first_not_of(allowed, from) >= to;
    };
    const std::size_t dot = rest.find('.', 1);
    return rest.starts_with('.') && dot != std::string::npos &&
           rest.size() == dot + 1 + randomDigits + temporarySuffix.size() &&
           rest.ends_with(temporarySuffix) && only(1, dot, "0123456789") &&
           only(dot + 1, dot + 1 + randomDigits, "0123456789abcdef");
}

struct FileSaver::Held {
    std::filesystem::path target;
    std::filesystem::path temporary;
    OpenFile file;
    bool inPlace; // the target is written in place when the burst ends
};

FileSaver::FileSaver() : random(std::random_device{}()) {}

FileSaver::~FileSaver() = default;

void FileSaver::removeTemporary(const std::filesystem::path& temporary) {
    if (!steps::removeFile(temporary)) {
        unremoved.push_back(temporary);
    }
}

void FileSaver::drop(std::unique_ptr<Held>& held) {
    if (held) {
        held->file.close();
        removeTemporary(held->temporary);
        held.reset();
    }
}

bool FileSaver::commit(Held& held, std::string_view bytes) {
    if (!held.file.flush()) {
        // The disk took no complete copy; writing in place would risk the file for good.
        held.file.close();
        removeTemporary(held.temporary);
        return false;
    }
    if (!held.inPlace && steps::rename(held.file, held.temporary, held.target, true)) {
        steps::flushFolder(held.target.parent_path());
        return true;
    }
    // Refused, as while another program holds the file open on Windows. A replace refused
    // half-way may have moved the old file aside, leaving the temporary file the only copy: it
    // goes once the target holds the content again.
    const bool written = writeInPlace(held.target, bytes);
    held.file.close();
    if (written || steps::inspect(held.target).kind != Kind::Missing) {
        removeTemporary(held.temporary);
    }
    return written;
}

bool FileSaver::save(const std::filesystem::path& path, std::string_view bytes,
                     Durability durability) {
    const std::optional<std::filesystem::path> target = steps::resolveLinks(path);
    const FileState state = target ? steps::inspect(*target) : FileState{Kind::Untouchable};
    std::unique_ptr<Held> held = std::move(burst);
    if (held && (!target || held->target != *target)) {
        drop(held);
    }
    if (state.kind == Kind::Untouchable || (state.kind == Kind::Regular && !state.writable)) {
        return false;
    }
    const bool deferred = durability == Durability::Deferred;
    // A replace would give a file with another name a new identity, apart from that name.
    const bool inPlace = state.kind == Kind::Regular && state.links > 1;
    if (inPlace && !deferred) {
        drop(held);
        return writeInPlace(*target, bytes);
    }
    // Looked for once per file, so that a save, a drag's every frame, costs the same however
    // many files share its folder.
    if (leftoversRemovedFor != *target) {
        for (const Leftover& leftover : abandoned(*target)) {
            removeTemporary(leftover.path);
        }
        leftoversRemovedFor = *target;
    }
    std::erase_if(unremoved,
                  [](const std::filesystem::path& file) { return steps::removeFile(file); });
    if (held && !(held->file.writeAt(0, bytes) && held->file.setSize(bytes.size()))) {
        drop(held);
    } else if (held) {
        held->inPlace = inPlace; // the file may have gained or lost a name since
    }
    NewFile made = NewFile::Written;
    for (int attempt = 0; !held && attempt < temporaryAttempts; ++attempt) {
        const std::filesystem::path temporary =
            target->parent_path() /
            temporaryFileName(target->filename(), steps::currentProcessId(), random());
        OpenFile file;
        made = steps::writeNewFile(temporary, bytes, *target, state, file);
        if (made == NewFile::Written) {
            held = std::make_unique<Held>(Held{*target, temporary, std::move(file), inPlace});
        } else if (made != NewFile::NameTaken) {
            break;
        }
    }
    if (!held) {
        // The disk took no complete copy, and writing in place would empty the file for good.
        // Otherwise a folder that takes no new file can still hold one that may be rewritten, and
        // a replacement would take the file from its owner or drop what guards it. A reader can
        // catch a write in place half copied, so a burst writes it once, at its end.
        return made != NewFile::Failed && (deferred || writeInPlace(*target, bytes));
    }
    if (deferred) {
        burst = std::move(held);
        return true;
    }
    return commit(*held, bytes);
}

bool FileSaver::recover(const std::filesystem::path& path,
                        const std::function<bool(std::string_view content)>& whole) {
    const std::optional<std::filesystem::path> target = steps::resolveLinks(path);
    const FileState state = target ? steps::inspect(*target) : FileState{Kind::Untouchable};
    // What the file was last written at, if it is there: the system's clock for files ticks in
    // milliseconds, and within one tick a temporary file, made after the file's last save, is the
    // later.
    std::error_code error;
    const std::filesystem::file_time_type stored =
        state.kind == Kind::Regular ? std::filesystem::last_write_time(*target, error)
                                    : std::filesystem::file_time_type::min();
    if (error || state.kind == Kind::Untouchable ||
        (state.kind == Kind::Regular && !state.writable)) {
        return false;
    }
    for (Leftover& leftover : abandoned(*target)) {
        const std::optional<std::string> content =
            leftover.written >= stored ? contentOf(leftover.path) : std::nullopt;
        if (!content || !whole(*content) || !leftover.file.flush()) {
            continue;
        }
        if (state.links > 1) {
            const bool written = writeInPlace(*target, *content);
            leftover.file.close();
            if (written) {
                removeTemporary(leftover.path);
            }
            return written;
        }
        const bool moved =
            steps::rename(leftover.file, leftover.path, *target, state.kind == Kind::Regular);
        if (moved) {
            steps::flushFolder(target->parent_path());
        }
        return moved;
    }
    return false;
}

} // namespace Varnix::platform
