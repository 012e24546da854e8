# Fails naming each of our files that the Windows build compiles and that includes, itself, a header
# only POSIX systems have. MinGW-w64 and Wine carry a few of those, so such a file builds here; the Windows
# SDK that Microsoft's compiler (the host's) uses has none of them, so it would not build there.
# Headers the C++ library includes for itself don't count: only what our own files include.
#
# cmake -DCOMPILE_COMMANDS=FILE -DSOURCE_DIR=DIR -P NoPosixHeaders.cmake
set(posix_only
    dirent.h getopt.h libgen.h pthread.h sched.h semaphore.h strings.h unistd.h utime.h
    sys/cdefs.h sys/file.h sys/param.h sys/time.h sys/unistd.h)
list(TRANSFORM posix_only REPLACE "\\." "\\\\.")
list(JOIN posix_only "|" posix_pattern)
# Wine's C runtime headers, which the Microsoft-ABI build compiles with, carry some of them too.
set(posix_pattern "/(include|msvcrt)/(${posix_pattern})$")

file(READ "${COMPILE_COMMANDS}" commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
set(findings "")
set(checked 0)
foreach(index RANGE ${last})
    string(JSON source GET "${commands}" ${index} file)
    string(JSON command GET "${commands}" ${index} command)
    string(JSON directory GET "${commands}" ${index} directory)
    file(RELATIVE_PATH relative "${SOURCE_DIR}" "${source}")
    # Ours, or a unity build's file that includes ours.
    if(NOT relative MATCHES "^(src|hostsim|tests|bench|fuzz)/" AND
       NOT source MATCHES "/Unity/unity_[^/]*\\.cxx$")
        continue()
    endif()

    # The compile command preprocesses only, printing each header it opens, indented by depth: as
    # GCC's options say it, or as Microsoft's, which Clang in that mode takes, the source last.
    separate_arguments(arguments UNIX_COMMAND "${command}")
    list(REMOVE_ITEM arguments -c)
    list(FIND arguments -o output)
    if(output GREATER_EQUAL 0)
        list(REMOVE_AT arguments ${output} ${output})
        list(APPEND arguments -E -H -o /dev/null)
    else()
        list(FILTER arguments EXCLUDE REGEX "^/F[od]")
        list(FIND arguments -- sources)
        list(INSERT arguments ${sources} /E /clang:-H)
    endif()
    execute_process(COMMAND ${arguments} WORKING_DIRECTORY "${directory}" OUTPUT_QUIET
                    ERROR_VARIABLE tree RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${source} does not preprocess:\n${tree}")
    endif()
    math(EXPR checked "${checked} + 1")

    # includers: the file open at each depth, the source itself at depth 0.
    set(includers "${source}")
    string(REPLACE "\n" ";" lines "${tree}")
    foreach(line IN LISTS lines)
        if(NOT line MATCHES "^(\\.+) (.+)$")
            continue()
        endif()
        string(LENGTH "${CMAKE_MATCH_1}" depth)
        set(header "${CMAKE_MATCH_2}")
        list(SUBLIST includers 0 ${depth} includers)
        list(GET includers -1 includer)
        file(RELATIVE_PATH relative "${SOURCE_DIR}" "${includer}")
        if(NOT relative MATCHES "^(\\.\\./|build/)" AND header MATCHES "${posix_pattern}")
            list(APPEND findings "${includer} includes <${CMAKE_MATCH_2}>")
        endif()
        list(APPEND includers "${header}")
    endforeach()
endforeach()

if(checked EQUAL 0)
    message(FATAL_ERROR "${COMPILE_COMMANDS} lists none of our sources")
endif()
list(REMOVE_DUPLICATES findings)
if(findings)
    list(JOIN findings "\n  " findings)
    message(FATAL_ERROR "Headers the Windows SDK lacks, in files the Windows build compiles:\n"
                        "  ${findings}")
endif()
message(STATUS "${checked} sources include no header the Windows SDK lacks")
