#!/bin/sh
# Installs the build into a fresh prefix, then plays a script with the installed varnix-sim and no
# --plugin: it must find the module in the installed module folder, as none lies beside it.
# usage: installed-module.sh CMAKE BUILD_FOLDER
set -eu
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$1" --install "$2" --prefix "$prefix" >/dev/null
printf 'sim.load\nsim.print varnixScale\n' |
    "$prefix/bin/varnix-sim" --host-dir "$prefix/host" - >"$prefix/printed"
test "$(cat "$prefix/printed")" = 'varnixScale "1.0"'
