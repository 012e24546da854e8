# What a Windows build's toolchain file includes to run its programs: Wine, without its debug
# messages, in the prefix WINE_PREFIX names (the presets give every Windows build one beside them)
# or else one of the build's own.
find_program(WINE64 NAMES wine64 PATHS /usr/lib/wine REQUIRED)
find_program(WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine REQUIRED)
if(NOT WINE_PREFIX)
    set(WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${WINE_PREFIX} WINEDEBUG=-all
    WINEDLLOVERRIDES=mscoree,mshtml= WINE64=${WINE64} WINESERVER=${WINESERVER}
    sh ${CMAKE_CURRENT_LIST_DIR}/run-under-wine.sh)
