// A module file checked before the platform's loader maps it: a file cut short maps pages past
// its end, and the first touch of one kills the host with a bus error instead of an error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hostsim {

// What an ELF or PE module cut short lacks, as "4096 bytes of the 1306200 its headers
// describe"; nothing when its headers, and all they place in the file, lie within it. ELF:
// the file header, the program and section header tables and every segment. PE: the DOS and PE
// headers, the section table, every section's data and the symbol table. A file of neither
// format is left to the loader, which names what it is not.
std::optional<std::string> moduleTruncation(std::string_view image);

} // namespace hostsim
