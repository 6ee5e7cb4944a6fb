#!/bin/bash
# The main job of `make demo`: a Test of the bundled strategy "Trend" over the
# synthetic history in the program folder, without a display (the console
# stand-in prints the messages and the summary; no viewer is opened), then the
# paths of what the run wrote. Fails when the run or one of its files fails.
#   tools/run_demo.sh <program folder>
set -u
app=${1:?usage: run_demo.sh <program folder>}
script=Trend
report=Log/${script}_EURUSD.txt
chart=Log/${script}_EURUSD.png
trades=Log/testtrades.csv
log=Log/${script}_test.log

cd "$app" || exit 1
rm -f "$report" "$chart" "$trades" "$log"
env -u DISPLAY ./Tavro -run "$script" -a EUR/USD
status=$?
echo
if [ $status -ne 0 ]; then
  echo "The demo run failed (exit status $status); see $(pwd)/$log"
  exit 1
fi
missing=0
show() {
  if [ -s "$2" ]; then
    printf '%-12s %s\n' "$1" "$(pwd)/$2"
  else
    printf '%-12s %s is missing\n' "$1" "$(pwd)/$2"
    missing=1
  fi
}
echo "The history is synthetic (tools/synthetic_history): the figures show the program at work,"
echo "not whether the strategy would earn money."
show "Report:" "$report"
show "Chart:" "$chart"
show "Trade list:" "$trades"
show "Log:" "$log"
exit $missing
