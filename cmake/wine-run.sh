#!/bin/sh
# Runs a Windows program under wine in a wine prefix of the build's own, made ready first:
#
#   sh cmake/wine-run.sh WINE64 PREFIX PROGRAM [ARGUMENTS...]
#   sh cmake/wine-run.sh WINE64 PREFIX          (only makes the prefix ready)
#
# A new prefix is set up once (wineboot --init), under a lock, by whichever run comes first;
# wine's first start writes its notes to standard error, which the tests of the program hold
# empty, so this one start's output is dropped. Run by hand (standard error a terminal), it says
# in one line that it is setting up the prefix, which takes some seconds; otherwise it says
# nothing. Then the program runs in this process (exec),
# as if started by wine directly, with wine's own debug output off. Nothing is written outside
# the prefix.
set -eu
wine64="$1"
prefix="$2"
shift 2
case "$prefix" in
  /*) ;;
  *) prefix="$PWD/$prefix" ;;  # wine takes only an absolute prefix
esac
export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
# No menu entries or file types of the prefix's programs in the user's own desktop folders.
export WINEDLLOVERRIDES="winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
ready="$prefix/.ready"
if [ ! -e "$ready" ]; then
  mkdir -p "$prefix"
  (
    flock 9
    if [ ! -e "$ready" ]; then
      if [ -t 2 ]; then
        echo "wine-run: setting up a new wine prefix in $prefix (this takes some seconds)" >&2
      fi
      "$wine64" wineboot --init >/dev/null 2>&1 || {
        echo "wine-run: wineboot --init failed in $prefix" >&2
        exit 1
      }
      : >"$ready"
    fi
  ) 9>"$prefix.lock"
fi
[ "$#" -gt 0 ] || exit 0
exec "$wine64" "$@"
