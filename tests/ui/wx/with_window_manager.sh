#!/bin/sh
# Runs a window test under the openbox window manager on the X display that
# xvfb-run made for it: starts openbox, waits (at most 30 s) until openbox has
# started (it then runs its start-up command), runs the test, ends openbox and
# exits with the test's status.
set -u
ready=$(mktemp -d /tmp/tavro_wm_XXXXXX)
openbox --sm-disable --startup "touch $ready/started" >"$ready/openbox.log" 2>&1 &
wm=$!
i=0
while [ ! -e "$ready/started" ] && [ $i -lt 300 ]; do
  sleep 0.1
  i=$((i + 1))
done
if [ ! -e "$ready/started" ]; then
  echo "with_window_manager: openbox did not start" >&2
  cat "$ready/openbox.log" >&2
  kill "$wm" 2>/dev/null
  rm -rf "$ready"
  exit 1
fi
"$@"
status=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
rm -rf "$ready"
exit $status
