#!/usr/bin/env bash
# The long fuzz runs of `make fuzz`: every target of cmake/fuzzing.cmake for
# FUZZ_SECONDS (default 600) each, FUZZ_JOBS (default 2) at a time, from its
# seeds and corpus (the corpus grows in the build folder). Prints per target
# the executions, the corpus size and whether it crashed; a crash input is
# kept as <build>/fuzz/<target>.crash-*. Exit status 1 when any target failed.
#   tools/fuzz.sh <build folder>
set -u
build=${1:?usage: fuzz.sh <build folder>}
seconds=${FUZZ_SECONDS:-600}
jobs=${FUZZ_JOBS:-2}
dir=$(cd "$build" && pwd)/fuzz  # absolute: the targets change their working folder
shopt -s nullglob
runs=("$dir"/*.run)
[ ${#runs[@]} -gt 0 ] || { echo "fuzz: no fuzz targets built (clang++ missing?)"; exit 1; }

run_one() {
  local file=$1 name binary corpus options environment
  name=$(basename "$file" .run)
  { read -r binary; read -r corpus; read -r options; read -r environment; } < "$file"
  mkdir -p "$corpus"
  # shellcheck disable=SC2086
  env ${environment//;/ } "$binary" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$dir/$name." \
    $options "$corpus" > "$dir/$name.log" 2>&1
  local status=$?
  local execs
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/$name.log" | grep -o '[0-9]*$')
  local files
  files=$(find "$corpus" -type f | wc -l)
  if [ $status -eq 0 ]; then
    printf '%-22s %12s executions  %6s corpus files  no crash\n' "$name" "${execs:-?}" "$files"
  else
    printf '%-22s %12s executions  %6s corpus files  FAILED (status %s, see %s)\n' "$name" "${execs:-?}" \
      "$files" "$status" "$dir/$name.log"
  fi
  return $status
}

failed=0
pids=()
for file in "${runs[@]}"; do
  run_one "$file" > "$file.result" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$jobs" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
cat "$dir"/*.run.result
exit $failed
