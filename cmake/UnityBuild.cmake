# With VARNIX_UNITY_BUILD on, a target's sources are compiled together, as one file that includes
# them all: the standard library's and GoogleTest's headers are then parsed once for the target
# rather than once for each source. The sources that include Dear ImGui are compiled together apart
# from the others, so that a build against another release compiles only them again and takes the
# others from the compiler cache. A source alone in its group is compiled as it is. The test
# presets turn it on; a developer's build compiles each source alone, which also shows a source
# that lacks an include of its own.
option(VARNIX_UNITY_BUILD "Compile each target's sources together (for the test builds)" OFF)

# varnix_unity_build(TARGET [IMGUI SOURCE...]): compiles TARGET's sources together, those named
# after IMGUI (as the target lists them) apart from the rest. It takes the sources that the target
# has once its directory's listing has been read, so sources added after the call count too.
function(varnix_unity_build target)
    if(NOT VARNIX_UNITY_BUILD)
        return()
    endif()
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "IMGUI")
    # A deferred call reads its arguments' variables when it runs, so they are written out now.
    cmake_language(EVAL CODE
        "cmake_language(DEFER CALL varnix_group_sources [[${target}]] [[${arg_IMGUI}]])")
endfunction()

function(varnix_group_sources target imgui_sources)
    get_target_property(sources ${target} SOURCES)
    set(plain)
    set(imgui)
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.cpp$")
            continue()
        elseif(source IN_LIST imgui_sources)
            list(APPEND imgui ${source})
        else()
            list(APPEND plain ${source})
        endif()
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    foreach(group plain imgui)
        list(LENGTH ${group} count)
        if(count GREATER 1)
            set_source_files_properties(${${group}} PROPERTIES UNITY_GROUP ${target}_${group})
        endif()
    endforeach()
endfunction()
