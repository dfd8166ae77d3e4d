#!/usr/bin/env bash
# Starts the program N times (default 20) on one X server and counts, for each start, how often
# its main window (title "Tessaly") is mapped, as the X server reports it to an event monitor
# (map_trace) on the root window. A window that is shown once is mapped once; a window that is
# mapped, destroyed and mapped again would flicker on the screen.
#
#   xvfb-run -a -s "-screen 0 1280x1024x24" bench/start_trace.sh build/src/app/tessaly [N]
#
# Each start gets its own HOME and settings folder and is stopped by its process id after its
# window has been up for three seconds (the advertisement browser has started by then).
set -u
program=$(readlink -f "$1")
starts=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'kill "$monitor" 2>/dev/null; rm -rf "$work"' EXIT
tracer="$work/map_trace"
gcc -O2 -o "$tracer" "$here/map_trace.c" -lxcb || exit 2
"$tracer" > "$work/trace" &
monitor=$!
until grep -q ready "$work/trace" 2>/dev/null; do sleep 0.05; done

total_ok=0
for i in $(seq 1 "$starts"); do
    home="$work/home$i"
    mkdir -p "$home/config"
    before=$(wc -l < "$work/trace")
    HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
        TESSALY_SITE_ROOT=http://127.0.0.1:9 QTWEBENGINE_DISABLE_SANDBOX=1 QT_QPA_PLATFORM=xcb \
        "$program" --devtools=9 "http://127.0.0.1:9/page.html" IV > "$work/out$i" 2>&1 &
    pid=$!
    for _ in $(seq 1 600); do
        tail -n +"$((before + 1))" "$work/trace" | grep -q ' map .* Tessaly$' && break
        sleep 0.05
    done
    sleep 3
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    maps=$(tail -n +"$((before + 1))" "$work/trace" | grep -c ' map .* Tessaly$')
    windows=$(tail -n +"$((before + 1))" "$work/trace" | grep ' map .* Tessaly$' | awk '{print $3}' | sort -u | wc -l)
    echo "start $i: $maps map(s) of the Tessaly window, $windows native window(s)"
    [ "$maps" -eq 1 ] && total_ok=$((total_ok + 1))
done
echo "starts with exactly one map: $total_ok of $starts"
[ "$total_ok" -eq "$starts" ]
