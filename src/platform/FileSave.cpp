#include "platform/FileSave.h"

#include "platform/SaveSteps.h"

#include <charconv>
#include <random>
#include <system_error>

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

// Temporary files that a killed process left: regular files of the pattern whose process is
// gone. A running process's temporary file may be about to replace the target.
void removeLeftovers(const std::filesystem::path& target) {
    std::error_code error;
    std::filesystem::directory_iterator entries(target.parent_path(), error);
    const unsigned long self = steps::currentProcessId();
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::optional<unsigned long> owner =
            temporaryFileOwner(target.filename(), entries->path().filename());
        if (!owner || *owner == self || steps::processRuns(*owner)) {
            continue;
        }
        std::error_code statusError;
        if (entries->symlink_status(statusError).type() == std::filesystem::file_type::regular) {
            steps::removeFile(entries->path());
        }
    }
}

} // namespace

bool isReadableRegularFile(const std::filesystem::path& path) {
    return steps::isReadableRegularFile(path);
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
        return steps::writeInPlace(*target, bytes);
    }
    removeLeftovers(*target);
    const std::filesystem::path folder = target->parent_path();
    for (int attempt = 0; attempt < temporaryAttempts; ++attempt) {
        const std::filesystem::path temporary =
            folder /
            temporaryFileName(target->filename(), steps::currentProcessId(), freshRandom());
        switch (steps::writeNewFile(temporary, bytes, state)) {
        case steps::NewFile::Written:
            if (steps::replace(temporary, *target)) {
                return true;
            }
            // Refused, for example while another program holds the file open on Windows.
            steps::removeFile(temporary);
            return steps::writeInPlace(*target, bytes);
        case steps::NewFile::Failed:
            // The disk took no complete copy; writing in place would empty the file for good.
            return false;
        case steps::NewFile::NotMade:
            // A folder that takes no new files can still hold a file that may be rewritten.
            return steps::writeInPlace(*target, bytes);
        case steps::NewFile::NameTaken:
            break;
        }
    }
    return steps::writeInPlace(*target, bytes);
}

} // namespace Varnix::platform
