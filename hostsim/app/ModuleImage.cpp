#include "app/ModuleImage.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace hostsim {

namespace {

// The file's bytes, read little-endian, and the furthest byte its headers place in it.
class ModuleFile {
public:
    explicit ModuleFile(std::string_view file) : bytes(file) {}

    // Whether [offset, offset + size) lies within the file; notes its end either way.
    bool holds(std::uint64_t offset, std::uint64_t size) {
        const std::uint64_t end = offset + size;
        if (end < offset) {
            furthest = UINT64_MAX;
            return false;
        }
        furthest = std::max(furthest, end);
        return end <= bytes.size();
    }
    // A field of `size` bytes at `offset`, which holds() has checked.
    std::uint64_t read(std::uint64_t offset, int size) const {
        std::uint64_t value = 0;
        for (int i = size - 1; i >= 0; --i) {
            value =
                value << 8 | static_cast<unsigned char>(bytes[offset + static_cast<unsigned>(i)]);
        }
        return value;
    }
    std::optional<std::string> verdict() const {
        if (furthest <= bytes.size()) {
            return std::nullopt;
        }
        return std::to_string(bytes.size()) + " bytes of the " +
               (furthest == UINT64_MAX ? std::string("more") : std::to_string(furthest)) +
               " its headers describe";
    }

private:
    std::string_view bytes;
    std::uint64_t furthest = 0;
};

// Little-endian ELF, 32 or 64 bits; the loader refuses any other.
void checkElf(ModuleFile& image, bool wide) {
    const int word = wide ? 8 : 4;
    if (!image.holds(0, wide ? 64 : 52)) {
        return;
    }
    const std::uint64_t programTable = image.read(wide ? 32 : 28, word);
    const std::uint64_t sectionTable = image.read(wide ? 40 : 32, word);
    const std::uint64_t programEntry = image.read(wide ? 54 : 42, 2);
    const std::uint64_t programCount = image.read(wide ? 56 : 44, 2);
    const std::uint64_t sectionEntry = image.read(wide ? 58 : 46, 2);
    const std::uint64_t sectionCount = image.read(wide ? 60 : 48, 2);
    if (sectionCount != 0) {
        image.holds(sectionTable, sectionEntry * sectionCount);
    }
    if (!image.holds(programTable, programEntry * programCount)) {
        return;
    }
    for (std::uint64_t i = 0; i < programCount; ++i) {
        const std::uint64_t entry = programTable + i * programEntry;
        // p_offset and p_filesz: after p_type (and p_flags in 64 bits), and after p_vaddr and
        // p_paddr.
        const std::uint64_t offset = image.read(entry + (wide ? 8 : 4), word);
        const std::uint64_t size = image.read(entry + (wide ? 32 : 16), word);
        image.holds(offset, size);
    }
}

void checkPe(ModuleFile& image) {
    if (!image.holds(0, 64)) {
        return;
    }
    const std::uint64_t peHeader = image.read(0x3c, 4);
    // The signature and the COFF file header.
    if (!image.holds(peHeader, 24) || image.read(peHeader, 4) != 0x4550) {
        return;
    }
    const std::uint64_t sectionCount = image.read(peHeader + 6, 2);
    const std::uint64_t symbolTable = image.read(peHeader + 12, 4);
    const std::uint64_t symbolCount = image.read(peHeader + 16, 4);
    const std::uint64_t optionalSize = image.read(peHeader + 20, 2);
    // 18 bytes a symbol, then the string table, which starts with its own size.
    if (const std::uint64_t strings = symbolTable + symbolCount * 18;
        symbolTable != 0 && image.holds(strings, 4)) {
        image.holds(strings, image.read(strings, 4));
    }
    const std::uint64_t sections = peHeader + 24 + optionalSize;
    if (!image.holds(sections, sectionCount * 40)) {
        return;
    }
    for (std::uint64_t i = 0; i < sectionCount; ++i) {
        const std::uint64_t header = sections + i * 40;
        const std::uint64_t rawSize = image.read(header + 16, 4);
        const std::uint64_t rawData = image.read(header + 20, 4);
        if (rawSize != 0) {
            image.holds(rawData, rawSize);
        }
    }
}

} // namespace

std::optional<std::string> moduleTruncation(std::string_view bytes) {
    ModuleFile image(bytes);
    if (bytes.starts_with("\x7f"
                          "ELF")) {
        // EI_CLASS: 1 for 32 bits, 2 for 64; EI_DATA: 1 for little-endian.
        if (bytes.size() < 6) {
            image.holds(0, 16);
        } else if (bytes[5] == 1) {
            checkElf(image, bytes[4] == 2);
        }
    } else if (bytes.starts_with("MZ")) {
        checkPe(image);
    }
    return image.verdict();
}

} // namespace hostsim
