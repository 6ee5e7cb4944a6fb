#!/usr/bin/env bash
# Writes tests/fuzz/seeds/compiled_code/script.x, a compiled-code file as the
# program writes it, from compiled_script.c beside this file:
#   tests/fuzz/make_code_seed.sh <built program folder, e.g. build/app>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
app=$(cd "${1:?usage: make_code_seed.sh <built program folder>}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{Strategy,Log,Data,History,config}
cp "$app/Tavro" "$work/"
cp -r "$app/include" "$work/"
cp "$here/compiled_script.c" "$work/Strategy/Seed.c"
(cd "$work" && env -u DISPLAY XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work" ./Tavro -x -run Seed > /dev/null)
cp "$work/Strategy/Seed.x" "$here/seeds/compiled_code/script.x"
