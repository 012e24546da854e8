# Fails unless the plugin object's three host interfaces have their operations in the virtual slots
# where the host calls them: the compiler lays out the plugin class (src/VarnixPlugin.cpp, which
# defines its constructor and so emits its vtables) and prints the layout, which this reads.
#
# cmake -DCOMPILE_COMMANDS=FILE -DSOURCE_DIR=DIR -P SlotOrder.cmake
#   compiles it as the build compiles the plugin's code, with the build's compiler (Clang);
# cmake -DMINGW_CXX=G++ -DCLANG=CLANG -DSOURCE_DIR=DIR -P SlotOrder.cmake
#   compiles it with Clang for MinGW-w64's ABI, against the headers of MinGW-w64's G++.
#
# The host is built with Microsoft's compiler, in whose ABI a virtual destructor takes one slot.
# In MinGW's (Itanium's) it takes two, which moves every later operation of its interface.
set(expected_BakkesModPlugin onLoad onUnload)
set(expected_PluginSettingsWindow destructor renderSettingsPanel pluginDisplayName setUiContext)
set(expected_PluginWindow
    renderWindow menuName menuTitle setUiContext blocksInput isActiveOverlay windowOpened
    windowClosed)
set(bases BakkesModPlugin PluginSettingsWindow PluginWindow)
set(plugin_source "${SOURCE_DIR}/src/VarnixPlugin.cpp")
set(object "${CMAKE_CURRENT_BINARY_DIR}/slot-order-probe.obj")

if(COMPILE_COMMANDS)
    # The command of a file of the plugin's code, for the plugin's class instead.
    file(READ "${COMPILE_COMMANDS}" commands)
    string(JSON count LENGTH "${commands}")
    math(EXPR last "${count} - 1")
    set(arguments "")
    foreach(index RANGE ${last})
        string(JSON command GET "${commands}" ${index} command)
        if(command MATCHES "varnix_core\\.dir")
            string(JSON directory GET "${commands}" ${index} directory)
            separate_arguments(arguments UNIX_COMMAND "${command}")
            break()
        endif()
    endforeach()
    if(NOT arguments)
        message(FATAL_ERROR "${COMPILE_COMMANDS} has no command for the plugin's code")
    endif()
    list(FIND arguments -- sources)
    if(sources LESS 0)
        message(FATAL_ERROR "Not a command of Clang in Microsoft's mode: ${arguments}")
    endif()
    list(SUBLIST arguments 0 ${sources} arguments)
    list(FILTER arguments EXCLUDE REGEX "^/F[od]")
    list(APPEND arguments -Xclang -fdump-vtable-layouts "/Fo${object}" -- "${plugin_source}")
else()
    # MinGW-w64's own headers, as its G++ lists them.
    execute_process(COMMAND "${MINGW_CXX}" -x c++ -E -v /dev/null OUTPUT_QUIET
                    ERROR_VARIABLE search RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "${MINGW_CXX} does not run:\n${search}")
    endif()
    string(REGEX REPLACE ".*#include <...> search starts here:\n(.*)\nEnd of search list.*" "\\1"
                         search "${search}")
    string(REPLACE "\n" ";" search "${search}")
    set(arguments "${CLANG}" --target=x86_64-w64-mingw32 -std=c++20 -nostdinc)
    foreach(folder IN LISTS search)
        string(STRIP "${folder}" folder)
        list(APPEND arguments -isystem "${folder}")
    endforeach()
    list(APPEND arguments "-I${SOURCE_DIR}/src" "-I${SOURCE_DIR}/src/host" -c "${plugin_source}"
         -o "${object}" -Xclang -fdump-vtable-layouts)
    set(directory "${CMAKE_CURRENT_BINARY_DIR}")
endif()
execute_process(COMMAND ${arguments} WORKING_DIRECTORY "${directory}" OUTPUT_VARIABLE dump
                ERROR_VARIABLE errors RESULT_VARIABLE failed)
file(REMOVE "${object}")
if(failed)
    message(FATAL_ERROR "The plugin's class does not compile:\n${errors}")
endif()

# The slots of each interface, from either ABI's layout as Clang prints it. Microsoft's: a table for
# each base ("VFTable for 'BASE' in 'Varnix::VarnixPlugin'"), its type information first. Itanium's:
# one table of tables, each begun by its offset to the top and its type information, and each
# base's address marked in it ("-- (BASE, OFFSET) vtable address --").
string(REPLACE ";" "," dump "${dump}")
string(REPLACE "\n" ";" lines "${dump}")
set(base "")
set(in_plugin_table OFF)
foreach(line IN LISTS lines)
    if(line MATCHES "^VFTable for 'BakkesMod::Plugin::([A-Za-z]+)' in 'Varnix::VarnixPlugin' ")
        set(base "${CMAKE_MATCH_1}")
        set(slots_${base} "")
    elseif(line MATCHES "^Vtable for 'Varnix::VarnixPlugin' ")
        set(in_plugin_table ON)
        foreach(each IN LISTS bases)
            set(slots_${each} "")
        endforeach()
    elseif(line MATCHES "^(VFTable|Vtable) for ")
        set(base "")
        set(in_plugin_table OFF)
    elseif(in_plugin_table AND
           line MATCHES "^ *-- \\(BakkesMod::Plugin::([A-Za-z]+), [0-9]+\\) vtable address --")
        set(base "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^ *[0-9]+ \\| (.*)$")
        set(entry "${CMAKE_MATCH_1}")
        if(entry MATCHES "offset_to_top")
            set(base "")
        elseif(base AND NOT entry MATCHES " RTTI$")
            if(entry MATCHES "::~")
                set(slot destructor)
            elseif(entry MATCHES "::([A-Za-z_0-9]+)\\(")
                set(slot "${CMAKE_MATCH_1}")
            else()
                set(slot "${entry}")
            endif()
            list(APPEND slots_${base} "${slot}")
        endif()
    elseif(line STREQUAL "")
        set(base "")
        set(in_plugin_table OFF)
    endif()
endforeach()

# Each interface's slots start with its operations in their order: the host calls no later one.
set(findings "")
foreach(base IN LISTS bases)
    list(LENGTH expected_${base} length)
    list(LENGTH slots_${base} found)
    if(found LESS length)
        set(prefix "${slots_${base}}")
    else()
        list(SUBLIST slots_${base} 0 ${length} prefix)
    endif()
    if(NOT prefix STREQUAL expected_${base})
        list(JOIN expected_${base} ", " want)
        list(JOIN slots_${base} ", " have)
        string(APPEND findings "\n  ${base}: slots ${have}; the host calls ${want}")
        list(FIND slots_${base} destructor first)
        if(first GREATER_EQUAL 0)
            math(EXPR next "${first} + 1")
            list(GET slots_${base} ${next} after)
            if(after STREQUAL destructor)
                string(APPEND findings " (a second destructor slot)")
            endif()
        endif()
    endif()
endforeach()
if(findings)
    message(FATAL_ERROR "The plugin's interfaces are not in the host's slot order:${findings}")
endif()
message(STATUS "The plugin's interfaces hold the host's slot order")
