#!/bin/sh
# import-library.sh DLL LIBRARY [READOBJ DLLTOOL [OTHER_DLL]]: makes an import library for DLL from
# its own export table, as Wine's own import libraries leave out the C++ library's decorated names.
# An export whose address is outside the DLL's code is data, and marked so; a forwarded one is code.
# The names OTHER_DLL exports too are left out: where Wine's ucrtbase.dll also has what Microsoft's
# has only in vcruntime140.dll, a module must import it from the latter, as it would on Windows.
set -eu
dll=$1
library=$2
readobj=${3:-llvm-readobj-16}
dlltool=${4:-llvm-dlltool-16}
other=${5:-}
name=$(basename "$dll")
definitions=$library.def

left_out=$library.left-out
: >"$left_out"
if [ -n "$other" ]; then
    "$readobj" --coff-exports "$other" | awk '/^  Name: / { print $2 }' >"$left_out"
fi

"$readobj" --sections --coff-exports "$dll" | awk -v name="$name" -v left_out="$left_out" '
    BEGIN { while ((getline line < left_out) > 0) excluded[line] = 1 }
    function hex(text,   value, i) {
        value = 0
        text = tolower(substr(text, 3))
        for (i = 1; i <= length(text); i++) value = value * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
        return value
    }
    /^  Section \{/ { in_section = 1; executable = 0; section = ""; next }
    in_section && /^    Name: / { section = $2 }
    in_section && /^    VirtualSize: / { size = hex($2) }
    in_section && /^    VirtualAddress: / { address = hex($2) }
    in_section && /IMAGE_SCN_MEM_EXECUTE/ { executable = 1 }
    in_section && /^  \}/ {
        in_section = 0
        if (executable) { code_start[++ranges] = address; code_end[ranges] = address + size }
    }
    /^Export \{/ { in_export = 1; export_name = ""; forwarded = 0; rva = 0; next }
    in_export && /^  Name: / { export_name = $2 }
    in_export && /^  RVA: / { rva = hex($2) }
    in_export && /^  ForwardedTo: / { forwarded = 1 }
    in_export && /^\}/ {
        in_export = 0
        if (export_name == "" || export_name in excluded) next
        is_code = forwarded
        for (i = 1; i <= ranges; i++) if (rva >= code_start[i] && rva < code_end[i]) is_code = 1
        names[++count] = export_name (is_code ? "" : " DATA")
    }
    END {
        print "LIBRARY " name
        print "EXPORTS"
        for (i = 1; i <= count; i++) print "    " names[i]
    }' >"$definitions"
"$dlltool" -m i386:x86-64 -d "$definitions" -l "$library"
