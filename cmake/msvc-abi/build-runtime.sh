#!/bin/sh
# build-runtime.sh FOLDER STL_DIR WINE_DLLS COMPILER LIBRARIAN DLLTOOL READOBJ [COMPILE_FLAG...]
# Builds into FOLDER the libraries a module of the Microsoft C++ ABI links, which Microsoft's
# compiler ships and Wine doesn't:
# - msvcrt.lib: the imports of ucrtbase.dll and vcruntime140.dll, and runtime/, the start-up and
#   the rest of the C++ runtime's static part;
# - msvcprt.lib: the imports of msvcp140.dll and its satellites, and what the C++ library keeps
#   out of its DLL, compiled from its own sources in STL_DIR/stl/src;
# - an import library of each Windows DLL the modules use, and an empty oldnames.lib.
# The import libraries are made from the export tables of Wine's DLLs in WINE_DLLS. Does nothing
# when FOLDER's libraries are newer than every source they are made from.
set -eu
folder=$1
stl=$2/stl
wine_dlls=$3
compiler=$4
librarian=$5
dlltool=$6
readobj=$7
shift 7
layer=$(cd "$(dirname "$0")" && pwd)
stamp=$folder/built

# The library's sources that Microsoft's msvcprt.lib holds compiled.
stl_sources="charconv filesystem format locale0_implib nothrow sharedmutex syserror_import_lib xonce2
             xcharconv_ryu_tables xcharconv_tables_double xcharconv_tables_float"
runtime_sources="Initializers ProgramStart LibraryStart Allocation ThreadSafeStatics ThreadLocals
                 Support Layouts TypeInfo"
# Windows' DLLs that the modules use: the plugin's file code advapi32; Dear ImGui user32 and imm32
# (the clipboard and the input method) and, from 1.92, shell32 (opening a link in the shell).
windows_dlls="kernel32 user32 imm32 advapi32 shell32"

if [ -e "$stamp" ] && [ -z "$(find "$layer" "$stl/src" "$stl/inc" -newer "$stamp" | head -n 1)" ]; then
    exit 0
fi
rm -rf "$folder"
mkdir -p "$folder/objects"

# compile SOURCE OBJECT [FLAG...]
compile() {
    source=$1
    object=$2
    shift 2
    "$compiler" /nologo /c "$@" "/Fo$object" -- "$source" >"$object.log" 2>&1 || {
        cat "$object.log" >&2
        return 1
    }
}

pids=
for name in $runtime_sources; do
    # Without buffer security checks, as the start-up sets the checks' cookie; type_info has no
    # type information of its own.
    flags=/GS-
    [ "$name" = TypeInfo ] && flags="$flags /GR-"
    compile "$layer/runtime/$name.cpp" "$folder/objects/$name.obj" "$@" $flags &
    pids="$pids $!"
done
# What the library's sources use of newer Windows SDKs than Wine's headers is included before each.
for name in $stl_sources; do
    compile "$stl/src/$name.cpp" "$folder/objects/stl_$name.obj" "$@" -D_CRTBLD -imsvc "$stl/src" \
        /FIvarnix_msvc_abi_windows.h &
    pids="$pids $!"
done
for dll in ucrtbase vcruntime140 msvcp140 msvcp140_1 msvcp140_2 msvcp140_atomic_wait $windows_dlls; do
    other=
    [ "$dll" = ucrtbase ] && other=$wine_dlls/vcruntime140.dll
    sh "$layer/import-library.sh" "$wine_dlls/$dll.dll" "$folder/$dll.lib" "$readobj" "$dlltool" \
        $other &
    pids="$pids $!"
done
failed=0
for pid in $pids; do
    wait "$pid" || failed=1
done
[ "$failed" = 0 ] || exit 1

objects=$folder/objects
"$librarian" /nologo "/out:$folder/msvcrt.lib" "$folder/vcruntime140.lib" "$folder/ucrtbase.lib" \
    $(for name in $runtime_sources; do echo "$objects/$name.obj"; done)
"$librarian" /nologo "/out:$folder/msvcprt.lib" "$folder/msvcp140.lib" "$folder/msvcp140_1.lib" \
    "$folder/msvcp140_2.lib" "$folder/msvcp140_atomic_wait.lib" \
    $(for name in $stl_sources; do echo "$objects/stl_$name.obj"; done)
# The compiler names oldnames.lib in every object, for the POSIX names of C functions; the UCRT's
# headers declare those names themselves.
: >"$objects/empty.cpp"
compile "$objects/empty.cpp" "$objects/empty.obj" "$@" /Zl
"$librarian" /nologo "/out:$folder/oldnames.lib" "$objects/empty.obj"
touch "$stamp"
