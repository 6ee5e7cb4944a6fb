#!/usr/bin/env bash
# Runs a command with every i386 program under it emulated by qemu-user, on a
# kernel that runs i386 code itself: the command runs in a user and mount
# namespace of its own whose binfmt_misc hands i386 programs to qemu-i386
# (Linux 6.7 or later), so the rest of the machine runs them natively as
# before. Users and groups keep their ids inside. For checking the suite the
# way it runs on a machine without native i386 support:
#   tools/emulated_i386.sh make test BUILD=build-emulated
# Needs root and qemu-user.
set -euo pipefail
if [ "${TAVRO_EMULATED_NAMESPACE:-}" = 1 ]; then
  unset TAVRO_EMULATED_NAMESPACE
  mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386:F' \
    > /proc/sys/fs/binfmt_misc/register
  exec "$@"
fi
[ $# -gt 0 ] || { echo "usage: emulated_i386.sh <command...>" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "emulated_i386: needs root" >&2; exit 1; }
[ -x /usr/bin/qemu-i386 ] || { echo "emulated_i386: no /usr/bin/qemu-i386 (apt-get install qemu-user)" >&2; exit 1; }

gate=$(mktemp -u)
mkfifo -m 600 "$gate"
trap 'rm -f "$gate"' EXIT
# The child waits at the gate until its ids are mapped from out here.
TAVRO_EMULATED_NAMESPACE=1 unshare --user --mount --propagation private \
  bash -c 'read -r _ < "$0"; exec "$@"' "$gate" "$0" "$@" &
child=$!
own=$(readlink /proc/self/ns/user)
for _ in $(seq 1000); do
  [ "$(readlink /proc/$child/ns/user 2>/dev/null)" != "$own" ] && break
  sleep 0.01
done
echo '0 0 4294967295' > /proc/$child/uid_map
echo '0 0 4294967295' > /proc/$child/gid_map
echo go > "$gate"
wait $child
