#!/usr/bin/env bash
# Runs a command on an X server of its own with the screen SIZE (WIDTHxHEIGHT): the server picks a
# free display number itself (-displayfd), so several of these and other X servers can start at
# the same moment without taking one number twice.
# Usage: own-screen.sh SIZE COMMAND [ARGS...]
set -euo pipefail
size="$1"
shift
auth="$(mktemp -d)"
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -rf "$auth"' EXIT
exec 3< <(Xvfb -displayfd 1 -screen 0 "${size}x24" -maxclients 512 -noreset -nolisten tcp -auth "$auth/Xauthority" 2>"$auth/log")
server=$!
if ! read -r -t 30 display <&3; then
  echo "own-screen.sh: the X server did not start" >&2
  cat "$auth/log" >&2
  exit 1
fi
export DISPLAY=":$display"
unset XAUTHORITY
"$@"
