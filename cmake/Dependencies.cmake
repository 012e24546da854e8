# Every dependency comes from the machine's Debian packages (scripts/setup installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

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
