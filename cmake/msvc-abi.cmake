# Builds for 64-bit Windows as the host's compiler does: the Microsoft C++ ABI and Microsoft's C++
# standard library, with Clang in the mode of Microsoft's compiler and LLVM's linker, against
# Wine's headers and runtime DLLs; runs what it builds under Wine.
#
# VARNIX_MSVC_STL_DIR names Microsoft's STL at a release tag (its stl/inc and stl/src). What is
# neither in it nor in Wine is in msvc-abi/ (its README.md): the C++ runtime's headers, the
# corrections to Wine's C runtime headers, the start-up, and the import libraries, which
# build-runtime.sh makes once per build folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(VARNIX_MSVC_STL_DIR "$ENV{VARNIX_MSVC_STL_DIR}" CACHE PATH
    "Microsoft's STL sources (the folder holding stl/inc and stl/src)")
if(NOT EXISTS "${VARNIX_MSVC_STL_DIR}/stl/inc/yvals_core.h")
    message(FATAL_ERROR "VARNIX_MSVC_STL_DIR names no Microsoft STL (stl/inc/yvals_core.h): "
                        "'${VARNIX_MSVC_STL_DIR}'")
endif()
get_filename_component(VARNIX_MSVC_STL_DIR "${VARNIX_MSVC_STL_DIR}" ABSOLUTE)
set(wine_headers /usr/include/wine/wine)
set(wine_dlls /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
foreach(needed "${wine_headers}/msvcrt/corecrt.h" "${wine_headers}/windows/windows.h"
        "${wine_dlls}/msvcp140.dll")
    if(NOT EXISTS "${needed}")
        message(FATAL_ERROR "No ${needed}: the build needs Wine's headers and DLLs "
                            "(scripts/setup installs libwine-dev and wine64)")
    endif()
endforeach()

# The tools, and the folder of this build's runtime libraries and tool names, which the checks of
# the compiler, run in folders of their own, share with the build. Build folders of other Dear ImGui
# releases may share it too (VARNIX_MSVC_ABI_DIR), as nothing in it depends on the release: what
# is there already is left as it is, as such a build may be using it.
if(NOT VARNIX_MSVC_ABI_DIR)
    set(VARNIX_MSVC_ABI_DIR "${CMAKE_BINARY_DIR}/msvc-abi")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VARNIX_MSVC_ABI_DIR VARNIX_MSVC_STL_DIR)
find_program(VARNIX_CLANG NAMES clang-16 REQUIRED)
find_program(VARNIX_LLD_LINK NAMES lld-link-16 REQUIRED)
find_program(VARNIX_LLVM_LIB NAMES llvm-lib-16 REQUIRED)
find_program(VARNIX_LLVM_RC NAMES llvm-rc-16 REQUIRED)
find_program(VARNIX_LLVM_DLLTOOL NAMES llvm-dlltool-16 REQUIRED)
find_program(VARNIX_LLVM_READOBJ NAMES llvm-readobj-16 REQUIRED)
# Clang takes the mode of Microsoft's compiler from the name it is run by, and CMake knows both
# tools by their names; Debian has them only with the version in theirs.
file(MAKE_DIRECTORY "${VARNIX_MSVC_ABI_DIR}/tools")
foreach(tool "clang-cl=${VARNIX_CLANG}" "lld-link=${VARNIX_LLD_LINK}")
    string(REGEX MATCH "^([^=]*)=(.*)$" tool "${tool}")
    set(link "${VARNIX_MSVC_ABI_DIR}/tools/${CMAKE_MATCH_1}")
    set(current "")
    if(IS_SYMLINK "${link}")
        file(READ_SYMLINK "${link}" current)
    endif()
    if(NOT current STREQUAL CMAKE_MATCH_2)
        file(CREATE_LINK "${CMAKE_MATCH_2}" "${link}" SYMBOLIC)
    endif()
endforeach()

set(CMAKE_C_COMPILER "${VARNIX_MSVC_ABI_DIR}/tools/clang-cl")
set(CMAKE_CXX_COMPILER "${VARNIX_MSVC_ABI_DIR}/tools/clang-cl")
set(CMAKE_C_COMPILER_TARGET x86_64-pc-windows-msvc)
set(CMAKE_CXX_COMPILER_TARGET x86_64-pc-windows-msvc)
set(CMAKE_LINKER "${VARNIX_MSVC_ABI_DIR}/tools/lld-link")
set(CMAKE_AR "${VARNIX_LLVM_LIB}")
set(CMAKE_RC_COMPILER "${VARNIX_LLVM_RC}")
set(CMAKE_MSVC_RUNTIME_LIBRARY MultiThreadedDLL)

# Sources written for the Windows SDK (the library's, Dear ImGui's) include <Windows.h>, where Wine
# has windows.h: the Windows.h made here includes Wine's, and is searched after Wine's headers, so
# that where file names differ only by case Wine's own is found first.
set(sdk_spelling "${VARNIX_MSVC_ABI_DIR}/include")
file(CONFIGURE OUTPUT "${sdk_spelling}/Windows.h" CONTENT "#include <windows.h>\n")

# The headers in the order the library looks for them: ours first, as they correct Wine's; only
# these, none of the machine's. The release of Microsoft's compiler that the library's tag
# supports; Wine's wide characters as wchar_t; the library's vectorised algorithms, whose source
# Clang 16 can't build, left out (no layout depends on them).
set(layer "${CMAKE_CURRENT_LIST_DIR}/msvc-abi")
set(msvc_abi_flags /X -imsvc "${layer}/include" -imsvc "${VARNIX_MSVC_STL_DIR}/stl/inc"
    -imsvc "${wine_headers}/msvcrt" -imsvc "${wine_headers}/windows" -imsvc "${sdk_spelling}"
    -fms-compatibility-version=19.38 -DWINE_UNICODE_NATIVE -D_USE_STD_VECTOR_ALGORITHMS=0)
list(JOIN msvc_abi_flags " " msvc_abi_flags_text)
set(CMAKE_C_FLAGS_INIT "${msvc_abi_flags_text}")
set(CMAKE_CXX_FLAGS_INIT "${msvc_abi_flags_text} /EHsc")

execute_process(
    COMMAND sh "${layer}/build-runtime.sh" "${VARNIX_MSVC_ABI_DIR}/lib" "${VARNIX_MSVC_STL_DIR}"
            "${wine_dlls}" "${VARNIX_MSVC_ABI_DIR}/tools/clang-cl" "${VARNIX_LLVM_LIB}"
            "${VARNIX_LLVM_DLLTOOL}" "${VARNIX_LLVM_READOBJ}" --target=x86_64-pc-windows-msvc
            ${msvc_abi_flags} /EHsc /MD /O2 /std:c++20
    RESULT_VARIABLE runtime_failed)
if(runtime_failed)
    message(FATAL_ERROR "Building the Microsoft-ABI runtime libraries in ${VARNIX_MSVC_ABI_DIR}/lib "
                        "failed")
endif()

# Every module links the runtime libraries, and of Windows' own only kernel32 unless it asks.
set(link_flags_init "/libpath:${VARNIX_MSVC_ABI_DIR}/lib /manifest:no")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${link_flags_init}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${link_flags_init}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${link_flags_init}")
set(CMAKE_C_STANDARD_LIBRARIES "kernel32.lib" CACHE STRING "Windows libraries every module links")
set(CMAKE_CXX_STANDARD_LIBRARIES "kernel32.lib" CACHE STRING
    "Windows libraries every module links")

set(CMAKE_FIND_ROOT_PATH "${VARNIX_MSVC_ABI_DIR}/lib")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

include(${CMAKE_CURRENT_LIST_DIR}/wine-emulator.cmake)
