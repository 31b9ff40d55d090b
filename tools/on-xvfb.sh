#!/usr/bin/env bash
# Runs a command on a virtual X display of its own. Xvfb picks a free display number itself
# (-displayfd), so any number of these can start at once without racing for one. It never
# resets when its last client leaves, so a test that starts program after program never meets
# a server in the middle of a reset.
set -euo pipefail
screen="1280x1024x24"
if [ "${1:-}" = "--screen" ]; then
    screen="$2"
    shift 2
fi
dir=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$dir"' EXIT
mkfifo "$dir/fd"
# Clients need the cookie, as on a desktop; the server takes every cookie in its file whatever
# display it names, so the entry for the real number can follow once the server has chosen it.
cookie=$(mcookie)
xauth -q -f "$dir/auth" add :0 . "$cookie" 2>/dev/null
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset -auth "$dir/auth" 3>"$dir/fd" 2>"$dir/log" &
xvfb=$!
# The server writes its display number once it accepts connections.
if ! read -r -t 60 number <"$dir/fd"; then
    echo "Xvfb did not start:" >&2
    cat "$dir/log" >&2
    exit 1
fi
xauth -q -f "$dir/auth" add ":$number" . "$cookie"
export DISPLAY=":$number" XAUTHORITY="$dir/auth"
unset WAYLAND_DISPLAY
"$@"
