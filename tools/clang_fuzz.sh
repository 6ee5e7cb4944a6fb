#!/usr/bin/env bash
# Compiler and linker launcher of the fuzz targets: CMake calls it as
#   clang_fuzz.sh compile|link <the project's C++ compiler> <arguments...>
# and it runs clang++ instead, with libFuzzer, AddressSanitizer and UBSan
# instrumentation, dropping the g++-only options. The rest of a fuzz target
# comes from the project's libraries as g++ built them.
set -euo pipefail
mode=$1
shift 2
args=()
for a in "$@"; do
  case "$a" in
    -mincoming-stack-boundary=*) ;;  # only for script-called code; not here
    -maccumulate-outgoing-args) ;;   # g++ only
    *) args+=("$a") ;;
  esac
done
sanitize="address,undefined"
if [ "$mode" = compile ]; then
  launcher=()
  command -v ccache >/dev/null 2>&1 && launcher=(ccache)
  exec "${launcher[@]}" clang++ -fsanitize=fuzzer-no-link,$sanitize -fno-sanitize-recover=undefined \
    -fno-omit-frame-pointer "${args[@]}"
fi
exec clang++ -fsanitize=fuzzer,$sanitize "${args[@]}"
