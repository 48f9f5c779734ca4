#!/bin/bash
# Run under Xvfb with the data directory as current directory: starts the
# program, types a memo and a slot with real X key events, then sends SIGTERM
# without any other action that would save. Exits with the program's status.
set -u
programme="$1"
"$programme" > /dev/null 2>&1 &
pid=$!
fenetre=$(timeout 30 xdotool search --sync --name "^TAVELORN 2.32$" | head -1)
if [ -z "$fenetre" ]; then
    kill -KILL "$pid"
    exit 90
fi
sleep 1
eval "$(xdotool getwindowgeometry --shell "$fenetre")"
# The day memo at (11 + 18, 147 + 80) of the client area, the first slot at (11 + 250, 147 + 23).
xdotool mousemove $((X + 60)) $((Y + 260)) click 1
sleep 0.3
xdotool type --delay 20 "Tape sous Xvfb"
xdotool key Return
xdotool type --delay 20 "seconde ligne"
xdotool mousemove $((X + 290)) $((Y + 177)) click 1
sleep 0.3
xdotool type --delay 20 "Dentiste"
sleep 0.5
kill -TERM "$pid"
wait "$pid"
