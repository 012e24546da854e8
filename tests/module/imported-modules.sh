#!/bin/sh
# Prints the DLLs a Windows module imports, and fails unless it imports Microsoft's C++ runtime
# (msvcp140.dll and vcruntime140.dll) and the host SDK library, and nothing but those, the C
# runtime, and Windows' own DLLs that the plugin and Dear ImGui use: no other compiler's runtime
# and no debug runtime. The first argument is llvm-readobj.
readobj=$1
module=$2
imports=$("$readobj" --coff-imports "$module" | awk '/^  Name: / { print tolower($2) }' | sort | xargs)
echo "$module imports: $imports"
status=0
for name in $imports; do
    case $name in
    ucrtbase.dll | api-ms-win-crt-*.dll | vcruntime140.dll | vcruntime140_1.dll) ;;
    msvcp140.dll | msvcp140_1.dll | msvcp140_2.dll | msvcp140_atomic_wait.dll) ;;
    kernel32.dll | advapi32.dll | user32.dll | imm32.dll | shell32.dll | pluginsdk.dll) ;;
    *)
        echo "$module imports $name, which is neither Microsoft's runtime, Windows' nor the host's"
        status=1
        ;;
    esac
done
for name in msvcp140.dll vcruntime140.dll pluginsdk.dll; do
    case " $imports " in
    *" $name "*) ;;
    *)
        echo "$module does not import $name"
        status=1
        ;;
    esac
done
exit $status
