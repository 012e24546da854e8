#!/bin/sh
# Prints the names a module exports, and fails unless they are exactly the expected ones. An ELF
# module's are the names its dynamic symbol table defines (nm -D); a Windows DLL's are those of
# its export table (objdump -p, or llvm-readobj --coff-exports). The first argument is the tool
# that lists them.
tool=$1
module=$2
shift 2
case $module in
*.dll)
    case $tool in
    *readobj*)
        names=$("$tool" --coff-exports "$module" | awk '/^  Name: / { print $2 }' | sort | xargs)
        ;;
    *)
        names=$("$tool" -p "$module" |
            awk '/^\[Ordinal\/Name Pointer\] Table/ { table = 1; next }
                 table && NF == 0 { table = 0 }
                 table { print $NF }' | sort | xargs)
        ;;
    esac
    ;;
*)
    names=$("$tool" -D --defined-only "$module" | awk '{print $3}' | sort | xargs)
    ;;
esac
expected=$(printf '%s\n' "$@" | sort | xargs)
echo "$module defines: $names"
[ "$names" = "$expected" ]
