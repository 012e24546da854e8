# Every dependency comes from the machine's Debian packages (scripts/setup installs them), except
# Dear ImGui of the host's own release line, which VARNIX_HOST_IMGUI_DIR names.
find_package(Threads REQUIRED)

# The plugin draws on the host's Dear ImGui context, so it must be built with the host's release
# and configuration; the simulated host then uses that same release, as the two share a context.
set(VARNIX_HOST_IMGUI_DIR "" CACHE PATH
    "Dear ImGui sources of the host's release line to build everything with (empty: Debian's)")
# A host's configuration may leave the library's obsolete functions out; so must everything that
# shares its context.
set(VARNIX_IMGUI_DISABLE_OBSOLETE_FUNCTIONS OFF CACHE BOOL
    "Build Dear ImGui from sources without its obsolete functions, as a host may")

# The folder of Dear ImGui's headers the build compiles with, build/FOLDER/imgui-headers: a link to
# each of the release's files and folders. A source that doesn't include them is then compiled with
# the same command whichever release the build has, so that a compiler cache shared by the builds
# of several releases finds it. CONFIG, when not empty, is the build's own configuration of the
# library: the folder's imconfig.h holds it after including the release's own, so that it reaches
# the library's sources and every file that includes the library, and no command line. Sets RESULT
# to the folder, and CONFIG_LEFT to what of CONFIG is left for the command line: all of it where no
# link can be made and RESULT is the release's folder itself.
function(varnix_imgui_headers dir config result config_left)
    set(folder "${CMAKE_BINARY_DIR}/imgui-headers")
    # An older build folder has the link to the release's folder itself here.
    if(IS_SYMLINK "${folder}")
        file(REMOVE "${folder}")
    endif()
    file(MAKE_DIRECTORY "${folder}")
    file(GLOB entries RELATIVE "${dir}" "${dir}/*")
    file(GLOB present RELATIVE "${folder}" "${folder}/*")
    list(REMOVE_ITEM present ${entries})
    foreach(stale IN LISTS present)
        file(REMOVE "${folder}/${stale}")
    endforeach()
    foreach(entry IN LISTS entries)
        set(link "${entry}")
        if(config AND entry STREQUAL "imconfig.h")
            set(link imconfig-release.h)
        endif()
        file(CREATE_LINK "${dir}/${entry}" "${folder}/${link}" RESULT link_failure SYMBOLIC)
        if(link_failure)
            file(REMOVE_RECURSE "${folder}")
            set(${result} "${dir}" PARENT_SCOPE)
            set(${config_left} "${config}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    if(config)
        # Never written through a link to the release's own.
        if(IS_SYMLINK "${folder}/imconfig.h")
            file(REMOVE "${folder}/imconfig.h")
        endif()
        list(TRANSFORM config PREPEND "#define ")
        list(JOIN config "\n" defines)
        # Written only when it changes, so that a new configuring compiles nothing again.
        string(CONCAT content
               "// This build's configuration of Dear ImGui: the release's own, then the build's.\n"
               "#include \"imconfig-release.h\"\n${defines}\n")
        file(CONFIGURE OUTPUT "${folder}/imconfig.h" CONTENT "${content}" @ONLY)
    endif()
    set(${result} "${folder}" PARENT_SCOPE)
    set(${config_left} "" PARENT_SCOPE)
endfunction()

# Dear ImGui's core as imgui_static, and its OpenGL 3 renderer as imgui_opengl3, compiled from a
# folder of its sources: its release's own files, built with its own warnings, which are never
# errors of ours.
function(varnix_imgui_from_sources dir)
    foreach(file imgui.h imgui.cpp imgui_draw.cpp imgui_widgets.cpp)
        if(NOT EXISTS "${dir}/${file}")
            message(FATAL_ERROR "${dir} holds no ${file}: it is not a folder of Dear ImGui sources")
        endif()
    endforeach()
    file(STRINGS "${dir}/imgui.h" version_line REGEX "^#define IMGUI_VERSION +\"")
    string(REGEX REPLACE ".*\"(.*)\".*" "\\1" version "${version_line}")

    set(config)
    if(VARNIX_IMGUI_DISABLE_OBSOLETE_FUNCTIONS)
        set(config IMGUI_DISABLE_OBSOLETE_FUNCTIONS)
    endif()
    # The library's own sources are compiled through the headers' folder too, so that they include
    # its configuration.
    varnix_imgui_headers("${dir}" "${config}" headers config_left)
    add_library(imgui_static STATIC
        ${headers}/imgui.cpp ${headers}/imgui_draw.cpp ${headers}/imgui_widgets.cpp)
    # Tables arrived in 1.80.
    if(EXISTS "${dir}/imgui_tables.cpp")
        target_sources(imgui_static PRIVATE ${headers}/imgui_tables.cpp)
    endif()
    target_include_directories(imgui_static SYSTEM PUBLIC ${headers})
    target_compile_definitions(imgui_static PUBLIC ${config_left})
    # GCC shortens the path of a system header to its real one where that is shorter, and then
    # looks for what it includes with quotes beside the real one: the folder's imgui.h, a link,
    # would include the release's own imconfig.h instead of the folder's, and a file that includes
    # imgui.h would see the library's structures laid out otherwise than its own sources do.
    if(config AND NOT config_left AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(imgui_static PUBLIC -fno-canonical-system-headers)
    endif()
    if(VARNIX_IMGUI_DISABLE_OBSOLETE_FUNCTIONS)
        target_sources(imgui_static PRIVATE
                       ${PROJECT_SOURCE_DIR}/cmake/ImGuiWithoutObsoleteFunctions.cpp)
    endif()
    # The releases are written for C++17 or before, in which they combine their flag
    # enumerations freely; Debian compiles them so too.
    set_target_properties(imgui_static PROPERTIES CXX_STANDARD 17 COMPILE_WARNING_AS_ERROR OFF)

    # The renderer backend stands in backends/ from 1.80 on and in examples/ before.
    if(NOT WIN32)
        find_path(backend_dir imgui_impl_opengl3.cpp PATHS ${dir}/backends ${dir}/examples
                  NO_DEFAULT_PATH NO_CACHE)
        if(NOT backend_dir)
            message(FATAL_ERROR "${dir} holds no imgui_impl_opengl3.cpp under backends/ or "
                                "examples/: the headless renderer needs Dear ImGui's OpenGL 3 "
                                "backend")
        endif()
        file(RELATIVE_PATH backend_folder "${dir}" "${backend_dir}")
        add_library(imgui_opengl3 STATIC ${headers}/${backend_folder}/imgui_impl_opengl3.cpp)
        target_include_directories(imgui_opengl3 SYSTEM PUBLIC ${headers}/${backend_folder})
        target_link_libraries(imgui_opengl3 PUBLIC imgui_static)
        set_target_properties(imgui_opengl3 PROPERTIES CXX_STANDARD 17
                              COMPILE_WARNING_AS_ERROR OFF)
        # Releases without a loader of their own take the system's prototypes, which glvnd's
        # libGL sends to whatever context is current, as the headless renderer needs.
        if(NOT EXISTS "${backend_dir}/imgui_impl_opengl3_loader.h")
            target_compile_definitions(imgui_opengl3 PRIVATE GL_GLEXT_PROTOTYPES
                                       PUBLIC "IMGUI_IMPL_OPENGL_LOADER_CUSTOM=<GL/gl.h>")
        endif()
    endif()
    set(VARNIX_IMGUI_VERSION "${version}" PARENT_SCOPE)
endfunction()

if(VARNIX_HOST_IMGUI_DIR)
    get_filename_component(host_imgui_dir "${VARNIX_HOST_IMGUI_DIR}" ABSOLUTE)
    varnix_imgui_from_sources("${host_imgui_dir}")
    message(STATUS "Dear ImGui ${VARNIX_IMGUI_VERSION} from ${host_imgui_dir}, the host's line")
elseif(WIN32)
    # Debian ships Dear ImGui compiled for Linux only, so the Windows build compiles the same
    # release from Debian's imgui source package, which scripts/setup fetches.
    set(debian_imgui_sources "${PROJECT_SOURCE_DIR}/build/deps/imgui")
    if(NOT EXISTS "${debian_imgui_sources}/imgui.cpp")
        message(FATAL_ERROR "No Dear ImGui sources in ${debian_imgui_sources}: run scripts/setup")
    endif()
    varnix_imgui_from_sources("${debian_imgui_sources}")
else()
    # Debian's Dear ImGui is a static archive of the library and its backends. Its font packing
    # comes from stb, linked statically so each module keeps its own copy.
    find_path(IMGUI_INCLUDE_DIR imgui.h PATH_SUFFIXES imgui REQUIRED)
    find_library(IMGUI_LIBRARY NAMES libimgui.a imgui REQUIRED)
    find_library(STB_STATIC_LIBRARY NAMES libstb.a REQUIRED)
    varnix_imgui_headers("${IMGUI_INCLUDE_DIR}" "" headers config_left)
    add_library(imgui_static STATIC IMPORTED)
    set_target_properties(imgui_static PROPERTIES IMPORTED_LOCATION "${IMGUI_LIBRARY}"
                          INTERFACE_INCLUDE_DIRECTORIES "${headers}"
                          INTERFACE_LINK_LIBRARIES "${STB_STATIC_LIBRARY};m;${CMAKE_DL_LIBS}")
    add_library(imgui_opengl3 INTERFACE IMPORTED)
    set_target_properties(imgui_opengl3 PROPERTIES
                          INTERFACE_INCLUDE_DIRECTORIES "${headers}/backends"
                          INTERFACE_LINK_LIBRARIES imgui_static)
endif()

if(WIN32)
    # GoogleTest built here from the sources Debian's googletest package installs, with its own
    # warnings.
    if(VARNIX_TESTS)
        set(CMAKE_COMPILE_WARNING_AS_ERROR OFF)
        set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
        add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
        unset(CMAKE_COMPILE_WARNING_AS_ERROR)
        # Microsoft's ABI has structured exceptions, which GoogleTest would catch with the
        # compiler's own keywords; Clang has them only in part.
        if(MSVC)
            foreach(library gtest gtest_main gmock gmock_main)
                target_compile_definitions(${library} PUBLIC GTEST_HAS_SEH=0)
            endforeach()
        endif()
    endif()
    return()
endif()

find_package(PkgConfig REQUIRED)
if(VARNIX_TESTS)
    find_package(GTest REQUIRED)
endif()
