#!/bin/bash
# Runs a Windows program under Wine with a private prefix:
#   wine-run.sh [--arch=win32|win64] PREFIX [PROGRAM [ARGS...]]
# The prefix is made on first use, under a lock, so that programs started in parallel (CTest, test
# discovery) find it complete; without a program, only that. --arch chooses what a new prefix is:
# win32 (32-bit programs only) or win64 (64-bit and 32-bit programs); without it Wine decides
# (win64 where 64-bit Wine is installed). No display is needed.
set -e
case "$1" in
  --arch=*) export WINEARCH="${1#--arch=}"; shift ;;
esac
prefix=$1
shift
export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installers: nothing here uses .NET or HTML.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
unset DISPLAY WAYLAND_DISPLAY

if [ ! -f "$prefix/.pdvkit-ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/.pdvkit-ready" ]; then
      # Wine leaves processes running after wineboot; they must not inherit the lock.
      wineboot -i </dev/null >/dev/null 2>&1 9>&- || true
      wineserver -w 9>&-
      [ -f "$prefix/system.reg" ] || { echo "wine-run.sh: could not make $prefix" >&2; exit 1; }
      touch "$prefix/.pdvkit-ready"
    fi
  ) 9>"$prefix.lock"
fi

[ "$#" -gt 0 ] || exit 0

# Under load Wine now and then fails to start the program at all: its launcher prints
# "Application could not be started ... ShellExecuteEx failed: Internal error." on standard output
# and nothing of the program has run. Such a start is tried again (three starts in all), with that
# message kept out of the program's output; everything else streams through as it comes.
start_failed=86
pass_output() {
  local first
  if ! IFS= read -r first; then
    [ -z "$first" ] || printf '%s' "$first"
    return 0
  fi
  case "$first" in
    "Application could not be started"*)
      cat >/dev/null
      return "$start_failed"
      ;;
  esac
  printf '%s\n' "$first"
  cat
}
for attempt in 1 2 3; do
  set +e
  wine "$@" | pass_output
  statuses=("${PIPESTATUS[@]}")
  set -e
  if [ "${statuses[1]}" -ne "$start_failed" ]; then exit "${statuses[0]}"; fi
  echo "wine-run.sh: Wine could not start $1 (attempt $attempt)" >&2
done
exit 1
