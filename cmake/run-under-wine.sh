#!/bin/sh
# Runs a Windows program under Wine, with WINE64, WINESERVER and the prefix from the toolchain
# file. The Wine server and Wine's background programs, started by the first program, would keep
# its output streams open for seconds after it ends, and ctest would wait for them; so they start
# detached, and stay a few seconds for the next program. Wine makes the prefix, but not the folder
# it is in.
mkdir -p "$(dirname "$WINEPREFIX")"
if "$WINESERVER" -p5 </dev/null >/dev/null 2>&1; then
    "$WINE64" wineboot </dev/null >/dev/null 2>&1
fi
exec "$WINE64" "$@"
