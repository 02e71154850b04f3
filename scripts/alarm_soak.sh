#!/bin/bash
# The real program under Xvfb as a user runs it with alarms: pages on 127.0.0.1 that keep their
# keyword, one row per ROWS item ("弹窗 声音" flags, comma-separated), refresh REFRESH seconds. A
# screen reader's probe (scripts/window_probe.py) presses "开始" and asks the window for its text
# every 50 ms for SECONDS, then presses the stop-sound button; then the program gets SIGTERM and
# the script says whether it ended and whether its alarm player is gone.
#
#   bash scripts/alarm_soak.sh SECONDS ROWS REFRESH [BUILD_DIR]
#   bash scripts/alarm_soak.sh 600 "是 是,是 是,是 是,是 是" 1     # four rows, reminder and sound
#   bash scripts/alarm_soak.sh 600 "否 是,否 是" 5                 # two rows, sound only
#
# Needs: xvfb, imagemagick, at-spi2-core, python3-pyatspi (apt). Leaves its folder (the data
# folder, the program's output and a screenshot at the end) and names it.
set -u
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds=$1; rows=$2; refresh=$3; build="${4:-$here/build-test}"
work=$(mktemp -d /tmp/tervane-alarm-soak.XXXX)
mkdir -p "$work/pages" "$work/data"
for i in 1 2 3 4; do printf '<html><body><p>价格 上调 page %s</p></body></html>' "$i" > "$work/pages/p$i.html"; done
/usr/bin/python3 "$here/bench/page_server.py" "$work/pages" > "$work/port" &
server=$!
for _ in $(seq 50); do [[ -s "$work/port" ]] && break; sleep 0.1; done
port=$(cat "$work/port")
/usr/bin/python3 - "$work/data/set.ini" "$build/军号.mp3" "$port" "$refresh" "$rows" <<'PY'
import sys
path, sound, port, refresh, rows = sys.argv[1:]
lines = [sound, "to@example.com", "from@example.com", "", "127.0.0.1:1", refresh, "3"]
for i, flags in enumerate(rows.split(","), 1):
    lines.append(f"{i} 是 停止 http://127.0.0.1:{port}/p{i}.html 价格 {flags} 否")
open(path, "wb").write(("\r\n".join(lines) + "\r\n").encode("gb18030"))
PY
display=":$((150 + RANDOM % 50))"
Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
export DISPLAY="$display"
sleep 1
dbus-run-session -- bash -c '
    /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
    bus=$!
    sleep 1
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \
        "$1/tervane" --data-dir "$2/data" >"$2/tervane.out" 2>&1 &
    program=$!
    echo "tervane pid $program"
    /usr/bin/python3 "$4/scripts/window_probe.py" "$3"
    import -window root "$2/end.png" 2>/dev/null
    players=$(pgrep -P "$program" -d " ")
    echo "players of the program before SIGTERM: ${players:-none} ($(for p in $players; do cat /proc/$p/comm; done))"
    echo "threads of the program: $(ls /proc/$program/task | wc -l)"
    kill -TERM "$program"
    for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$program" 2>/dev/null; then echo "program still there 10 s after SIGTERM"; else wait "$program"; echo "program ended, exit code $?"; fi
    for p in $players; do if kill -0 "$p" 2>/dev/null; then echo "player $p is STILL there"; else echo "player $p is gone"; fi; done
    kill "$bus" 2>/dev/null
' bash "$build" "$work" "$seconds" "$here"
echo "log tail:"; tail -3 "$work/tervane.out"
kill "$xvfb" "$server" 2>/dev/null
echo "work: $work"
