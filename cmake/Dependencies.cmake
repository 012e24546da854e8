# Every dependency comes from the machine's Debian packages (scripts/setup installs them).
find_package(Threads REQUIRED)

if(WIN32)
    # Debian ships Dear ImGui compiled for Linux only, so the Windows build compiles the same
    # release from Debian's imgui source package, which scripts/setup fetches. Its own imstb_
    # headers carry the stb code that its font packing needs.
    set(VARNIX_IMGUI_SOURCE_DIR "${PROJECT_SOURCE_DIR}/build/deps/imgui"
        CACHE PATH "Dear ImGui's sources for the Windows build")
    if(NOT EXISTS "${VARNIX_IMGUI_SOURCE_DIR}/imgui.cpp")
        message(FATAL_ERROR "No Dear ImGui sources in ${VARNIX_IMGUI_SOURCE_DIR}: run scripts/setup")
    endif()
    # Other projects' code is built with its own warnings, which are never errors of ours.
    set(CMAKE_COMPILE_WARNING_AS_ERROR OFF)
    add_library(imgui_static STATIC
        ${VARNIX_IMGUI_SOURCE_DIR}/imgui.cpp
        ${VARNIX_IMGUI_SOURCE_DIR}/imgui_draw.cpp
        ${VARNIX_IMGUI_SOURCE_DIR}/imgui_tables.cpp
        ${VARNIX_IMGUI_SOURCE_DIR}/imgui_widgets.cpp
    )
    target_include_directories(imgui_static SYSTEM PUBLIC ${VARNIX_IMGUI_SOURCE_DIR})
    # The release is written for C++17, in which it combines its flag enumerations freely; Debian
    # compiles it so too.
    set_target_properties(imgui_static PROPERTIES CXX_STANDARD 17)

    # GoogleTest built here from the sources Debian's googletest package installs.
    if(VARNIX_TESTS)
        set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
        add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    endif()
    unset(CMAKE_COMPILE_WARNING_AS_ERROR)
    return()
endif()

find_package(PkgConfig REQUIRED)

# Dear ImGui ships as a static archive of the library and its backends.
find_path(IMGUI_INCLUDE_DIR imgui.h PATH_SUFFIXES imgui REQUIRED)
find_library(IMGUI_LIBRARY NAMES libimgui.a imgui REQUIRED)
# Dear ImGui's font packing comes from stb, linked statically so each module keeps its own copy.
find_library(STB_STATIC_LIBRARY NAMES libstb.a REQUIRED)
add_library(imgui_static STATIC IMPORTED)
set_target_properties(imgui_static PROPERTIES IMPORTED_LOCATION "${IMGUI_LIBRARY}"
                      INTERFACE_INCLUDE_DIRECTORIES "${IMGUI_INCLUDE_DIR}"
                      INTERFACE_LINK_LIBRARIES "${STB_STATIC_LIBRARY};m;${CMAKE_DL_LIBS}")

if(VARNIX_TESTS)
    find_package(GTest REQUIRED)
endif()
