#!/bin/bash
# Times two builds of the program on the bundled Trend over 1-minute bars, with
# and without its log, and compares what the runs wrote byte for byte: the
# printed summary, the log, the trade list, the report and the chart image
# (the trades of a year of minute bars). A speed change must
# leave them the same (the log's line with the version and start time of the
# run is left out of the comparison). Then runs each bundled strategy as
# it ships, and tools/TaFamily.c (the TA-Lib family on every bar, its values
# written to a file), once with each build, and compares their outputs too.
# With "more" as the fourth argument it also runs the scripts of
# tools/compare/ (several assets, bar periods and offsets, tick replay, a bar
# function, several cycles, bar zones, the diagnostics log, bar lines at
# verbosity 2 and 3, numbers of every kind in log lines and through script
# functions, FLOAT and DOUBLE call results around jumps, the log, verbosity
# and diagnostics switched in the run, trades under hedging, margin and
# binary modes, faults caught in run and cleanup, the window's "-diag"
# switch) and trains MeanRevert (also in two processes) and Advise and tests
# what they trained; the diagnostics files are compared with the addresses
# they print and their line with the version and start time left out.
#   tools/compare_runs.sh BEFORE_BINARY AFTER_BINARY [FIRST_YEAR] [more]
# Needs a built tree (build/tools/synthetic_history, build/app/include).
set -euo pipefail
before=$(realpath "$1"); after=$(realpath "$2"); first=${3:-2024}; more=${4:-}
src=$(cd "$(dirname "$0")/.." && pwd)
root=$(mktemp -d /tmp/tavro_compare_XXXXXX)
trap 'rm -rf "$root"' EXIT
app=$root/app
mkdir -p "$app"/{Strategy,Log,Data,History,Source} "$root/config"
cp -r "$src/build/app/include" "$app/include"
cp "$src/runtime/History/AssetsFix.csv" "$app/History/"
"$src/build/tools/synthetic_history" "$app/History" EUR/USD "$first-2024" 1 > /dev/null
sed -e 's/  BarPeriod =.*/  BarPeriod = 1;/' -e "s/  StartDate =.*/  StartDate = $first;/" \
    -e '/PlotBars/d' -e '/plot("/d' "$src/runtime/Strategy/Trend.c" > "$app/Strategy/TrendLog.c"
sed -e '/MODE_LOGS/d' "$app/Strategy/TrendLog.c" > "$app/Strategy/TrendNoLog.c"
status=0

# Keeps what a run wrote under $root/<before|after>: the files given (a log
# without its line with the version and start time) and the printed lines
# without the chart lines.
keep_outputs() {
  local which=$1 f
  shift
  mkdir -p "$root/$which"
  for f in "$@"; do
    [ -e "$f" ] || continue
    if [[ $f == *diag.txt ]]; then
      sed -E '/^V [0-9.]* on /d; s/\b[0-9a-f]{7,8}\b/ADDR/g; s/^(Asset .* status [^ ]+ )[0-9]+/\1ADDR/' "$f" > "$root/$which/$(basename "$f")"
    elif [[ $f == *.log ]]; then sed '/^V [0-9.]* on /d' "$f" > "$root/$which/$(basename "$f")"; else cp "$f" "$root/$which/"; fi
  done
  grep -v '^Chart' "$root/$which.out" > "$root/$which/summary" || true
}

# Compares what the two builds' runs of a script wrote; a difference sets the
# exit status.
compare_outputs() {
  if diff -r "$root/before" "$root/after" > /dev/null; then
    echo "$1: outputs the same byte for byte ($(ls "$root/after" | tr '\n' ' '))"
  else
    echo "$1: OUTPUTS DIFFER"; { diff -r "$root/before" "$root/after" | head -20 || true; }; status=1
  fi
  rm -rf "$root/before" "$root/after"
}

for script in TrendNoLog TrendLog; do
  for which in before after; do
    bin=$before; [ $which = after ] && bin=$after
    cp "$bin" "$app/Tavro"
    rm -rf "$app/Log"/*
    best=999999
    for i in 1 2 3; do
      start=$(date +%s.%N)
      (cd "$app" && env -u DISPLAY XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root" \
        ./Tavro -run $script -a EUR/USD > "$root/$which.out" 2>&1)
      t=$(echo "$(date +%s.%N) - $start" | bc)
      best=$(echo "if ($t < $best) $t else $best" | bc)
    done
    printf '%-10s %-6s best of 3: %6.2f s\n' $script $which "$best"
    keep_outputs $which "$app/Log"/*.log "$app/Log"/*.txt "$app/Log"/*.csv "$app/Log"/*.png
  done
  compare_outputs $script
done

# The bundled strategies as they ship, and the TA-Lib family, on the bundled
# years of the three assets: one run each, outputs compared.
"$src/build/tools/synthetic_history" "$app/History" EUR/USD,GBP/USD,GER40 2019-2024 1 > /dev/null
cp "$src"/runtime/Strategy/*.c "$src/tools/TaFamily.c" "$app/Strategy/"
for script in Trend MeanRevert Portfolio Advise TaFamily; do
  for which in before after; do
    bin=$before; [ $which = after ] && bin=$after
    cp "$bin" "$app/Tavro"
    rm -rf "$app/Log"/* "$app/Data"/*
    (cd "$app" && env -u DISPLAY XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root" \
      ./Tavro -run $script -a EUR/USD > "$root/$which.out" 2>&1) || true
    keep_outputs $which "$app/Log"/*.log "$app/Log"/*.txt "$app/Log"/*.csv "$app/Data"/*.csv
  done
  compare_outputs $script
done
[ "$more" = more ] || exit $status

# The further scripts, and a training run followed by a test of what it
# trained (each build's own trained files kept for its test).
"$src/build/tools/synthetic_history" "$app/History" EUR/USD,GBP/USD 2021-2024 1 > /dev/null
"$src/build/tools/synthetic_history" "$app/History" GER40 2024 2 > /dev/null
cp "$src"/tools/compare/*.c "$app/Strategy/"
# MeanRevert as it ships, trained in two processes.
sed -e 's|^\( *\)DataSplit = 80;.*|&\n\1NumCores = 2;|' "$src/runtime/Strategy/MeanRevert.c" \
  > "$app/Strategy/MeanRevertCores.c"
run_and_compare() {
  local name=$1 keep=$2 which bin
  shift 2
  for which in before after; do
    bin=$before; [ $which = after ] && bin=$after
    cp "$bin" "$app/Tavro"
    rm -rf "$app/Log"/* "$app/Data" "$app/diag.txt"
    if [ $keep = keep ]; then cp -r "$root/data_$which" "$app/Data"; else mkdir "$app/Data"; fi
    (cd "$app" && env -u DISPLAY XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root" \
      ./Tavro "$@" > "$root/$which.out" 2>&1) || true
    keep_outputs $which "$app/Log"/* "$app/Data"/* "$app/diag.txt"
    rm -rf "$root/data_$which"; cp -r "$app/Data" "$root/data_$which"
  done
  compare_outputs "$name"
}
for script in Numbers Multi Minute Ticks Daily Cycles Diag Zones ZonesDaily AddLate Verbose ListRead \
              Calls Toggles Modes Faults; do
  run_and_compare $script fresh -run $script
done
run_and_compare "DiagWindow -diag" fresh -run DiagWindow -diag
for script in MeanRevert MeanRevertCores Advise; do
  run_and_compare "$script Train" fresh -train $script
  run_and_compare "$script trained" keep -run $script
done
exit $status
