#!/bin/sh
# Prints the names a module defines in its dynamic symbol table, and fails unless they are
# exactly the expected ones.
module=$1
shift
names=$(nm -D --defined-only "$module" | awk '{print $3}' | sort | xargs)
expected=$(printf '%s\n' "$@" | sort | xargs)
echo "$module defines: $names"
[ "$names" = "$expected" ]
