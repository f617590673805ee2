#!/bin/bash
# Runs a Windows program under Wine with a private prefix:
#   wine-run.sh [--arch=win32|win64] PREFIX [PROGRAM [ARGS...]]
#   wine-run.sh [--arch=win32|win64] --start-server PREFIX   keeps the prefix's Wine server up
#   wine-run.sh --stop-server PREFIX                        ends it and every program of the prefix
# The prefix is made on first use, under a lock, so that programs started in parallel (CTest, test
# discovery) find it complete; without a program, only that. --arch chooses what a new prefix is:
# win32 (32-bit programs only) or win64 (64-bit and 32-bit programs); without it Wine decides
# (win64 where 64-bit Wine is installed). No display is needed.
set -e
case "$1" in
  --arch=*) export WINEARCH="${1#--arch=}"; shift ;;
esac
server=""
case "$1" in
  --start-server|--stop-server) server=$1; shift ;;
esac
prefix=$1
shift
export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installers: nothing here uses .NET or HTML.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
unset DISPLAY WAYLAND_DISPLAY

if [ "$server" = --stop-server ]; then
  [ ! -d "$prefix" ] || wineserver -k 2>/dev/null || true
  exit 0
fi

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

if [ "$server" = --start-server ]; then
  # A server that starts with a program stops a few seconds after the last one ends, and can be
  # going away just as the next program connects: that one dies with "wine client error:
  # recvmsg: Connection reset by peer". So the server is kept up for good. The first program of a
  # server starts the prefix's services (services.exe, winedevice.exe, plugplay.exe, ...), which
  # hold that program's standard streams for as long as they run: kept up with the server, they
  # would hold a test's output pipe open for ever, and whoever reads it would wait for ever. So
  # the first program is one with no streams of anyone's.
  # The server's own output is left out too: ended with -k, it lists every object it holds.
  wineserver -p </dev/null >/dev/null 2>&1
  wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
  exit 0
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
