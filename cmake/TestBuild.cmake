# What makes a test build quick. The test command builds the project fifteen times (once for each
# Dear ImGui release and ABI it checks, and under each checker), so each build is arranged to take
# as little time as it can; a developer's build (the default preset) has none of this.
#
# VARNIX_UNITY_BUILD: a target's sources are compiled together, as one file that includes them
# all, so the standard library's and GoogleTest's headers are parsed once for the target rather
# than once for each source. The sources that include Dear ImGui are compiled together apart from
# the others, so that a build against another release compiles only them again and takes the
# others from the compiler cache. A source alone in its group is compiled as it is. Without it,
# each source is compiled alone, which also shows a source that lacks an include of its own.
option(VARNIX_UNITY_BUILD "Compile each target's sources together (for the test builds)" OFF)
#
# VARNIX_QUICK_TEST_BUILD: the code the tests spend little of their time in is compiled
# unoptimised, while the product's code keeps the build type's optimisation. That code is the test
# programs' own and their support libraries (below tests/), GoogleTest where it is built here, and
# Dear ImGui where it is built from a release's sources: a test build then takes about a sixth less
# processor time.
option(VARNIX_QUICK_TEST_BUILD
       "Compile the tests, GoogleTest and Dear ImGui unoptimised (for the test builds)" OFF)

# varnix_unity_build(TARGET [IMGUI SOURCE...]): compiles TARGET's sources together in a unity
# build, those named after IMGUI (as the target lists them) apart from the rest. The grouping is
# made once the whole project is read (varnix_finish_test_build), so sources added to the target
# after the call count too.
function(varnix_unity_build target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "IMGUI")
    set_property(GLOBAL APPEND PROPERTY VARNIX_UNITY_TARGETS ${target})
    set_property(TARGET ${target} PROPERTY VARNIX_IMGUI_SOURCES ${arg_IMGUI})
endfunction()

function(varnix_group_sources target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(imgui_sources ${target} VARNIX_IMGUI_SOURCES)
    set(plain)
    set(imgui)
    get_target_property(folder ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.cpp$")
            continue()
        endif()
        set(group plain)
        if(source IN_LIST imgui_sources)
            set(group imgui)
        endif()
        get_filename_component(source ${source} ABSOLUTE BASE_DIR ${folder})
        list(APPEND ${group} ${source})
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    foreach(group plain imgui)
        list(LENGTH ${group} count)
        if(count GREATER 1)
            # A source's properties are its folder's, and the target's folder reads them.
            set_source_files_properties(${${group}} TARGET_DIRECTORY ${target}
                                        PROPERTIES UNITY_GROUP ${target}_${group})
        endif()
    endforeach()
endfunction()

# The compiled targets that FOLDER's listing and those below it define.
function(varnix_targets_below folder result)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    foreach(subfolder IN LISTS subfolders)
        varnix_targets_below(${subfolder} below)
        list(APPEND targets ${below})
    endforeach()
    set(compiled)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(INTERFACE_LIBRARY|UTILITY)$")
            list(APPEND compiled ${target})
        endif()
    endforeach()
    set(${result} ${compiled} PARENT_SCOPE)
endfunction()

# varnix_finish_test_build(FOLDER...): applies both, once every target is defined; called at the
# end of the top-level listing with the test folders it has read.
function(varnix_finish_test_build)
    if(VARNIX_UNITY_BUILD)
        get_property(unity_targets GLOBAL PROPERTY VARNIX_UNITY_TARGETS)
        foreach(target IN LISTS unity_targets)
            varnix_group_sources(${target})
        endforeach()
    endif()
    if(NOT VARNIX_QUICK_TEST_BUILD)
        return()
    endif()
    set(unoptimised)
    foreach(folder IN LISTS ARGN)
        varnix_targets_below(${folder} targets)
        list(APPEND unoptimised ${targets})
    endforeach()
    foreach(library imgui_static gtest gtest_main gmock gmock_main)
        if(TARGET ${library})
            get_target_property(imported ${library} IMPORTED)
            if(NOT imported)
                list(APPEND unoptimised ${library})
            endif()
        endif()
    endforeach()
    if(MSVC)
        set(no_optimisation /Od)
    else()
        set(no_optimisation -O0)
    endif()
    foreach(target IN LISTS unoptimised)
        target_compile_options(${target} PRIVATE ${no_optimisation})
    endforeach()
endfunction()
