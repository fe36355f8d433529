#!/usr/bin/env bash
# Tries the README's two quick-start lines as a newcomer would meet them: on a bare
# Debian 12 (debootstrap's minbase, without compiler, cmake or GoogleTest) made in a
# scratch directory, in a clone of this repository's committed HEAD, each line exactly
# as the README writes it. Needs root and the Debian mirror; not part of .ci/run.
#
#   .ci/fresh_debian.sh [DIR]     DIR: where the system is made (default: a new
#                                 temporary directory, removed at the end)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [[ "$(id -u)" -ne 0 ]]; then
  echo "fresh_debian: needs root (debootstrap, chroot)" >&2
  exit 1
fi
command -v debootstrap >/dev/null 2>&1 || {
  echo "fresh_debian: needs debootstrap (apt-get install debootstrap)" >&2
  exit 1
}

if (($# > 0)); then
  system="$1"
else
  system="$(mktemp -d)"
  trap 'rm -rf "$system"' EXIT
fi
if [[ ! -x "$system/usr/bin/apt-get" ]]; then
  debootstrap --variant=minbase bookworm "$system" http://deb.debian.org/debian >/dev/null
fi
cp /etc/resolv.conf "$system/etc/resolv.conf"
rm -rf "$system/root/qlmr"
git clone -q "$root" "$system/root/qlmr"

# The two lines of the quick start: the first shell block of the README.
fence='```'
mapfile -t lines < <(sed -n "/^${fence}sh\$/,/^${fence}\$/p" "$root/README.md" | sed -n '2,3p')
status=0
for line in "${lines[@]}"; do
  printf 'cd /root/qlmr\n%s\n' "$line" >"$system/root/line.sh"
  echo "fresh_debian: $line"
  # A mount namespace of its own: /proc, /dev and /tmp go away with the chroot.
  if ! unshare -m --propagation private bash -c "mount -t proc proc '$system/proc' && mount --rbind /dev '$system/dev' \
      && mount -t tmpfs tmpfs '$system/tmp' \
      && chroot '$system' /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
         bash /root/line.sh" >"$system/root/line.log" 2>&1; then
    status=1
    echo "fresh_debian: FAILED; its output ends:"
    tail -n 40 "$system/root/line.log"
  else
    grep -E '^dependencies:|not found|tests passed' "$system/root/line.log" || true
  fi
done
((status == 0)) && echo "fresh_debian: both lines work on a bare Debian 12"
exit "$status"
