#!/usr/bin/env bash
# The window's pass, offscreen: longest UI-thread gap and private memory (RssAnon) while the real
# main window monitors twelve rows served over loopback: nine documentation pages from
# /usr/share/doc, one gzip-compressed page, one large page (30 MB, documentation pages joined) and
# one address that never answers.
#
#   bench/window_pass.sh [BUILD_DIR] [PASSES] [RUNS]
#   bench/window_pass.sh --alarm [SECONDS] [BUILD_DIR]
#
# BUILD_DIR holds bench/window_pass_bench (default: build-rel, a Release build is meant).
# Goals: no gap over 16 ms; peak RssAnon at most 3x the large page; after Stop, RssAnon within
# 20 MB of the idle window's. TERVANE_BENCH_SLOW_EVENTS=MS names every event that keeps the window's
# thread busy for MS milliseconds or more.
#
# --alarm: four rows with the reminder window and the alarm sound, whose pages always hold their
# keyword, refresh 1 s, for SECONDS (default 600): the longest gap of the window's event loop and
# whether the sound still plays at the end. Goal: no gap over 250 ms, the sound plays.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
alarm=""
if [[ "${1:-}" == --alarm ]]; then
    alarm="${2:-600}"
    shift 2 || shift $#
fi
build="${1:-$here/../build-rel}"
passes="${2:-4}"
runs="${3:-3}"
bench="$build/bench/window_pass_bench"
[[ -x "$bench" ]] || { echo "missing $bench: build the target window_pass_bench first" >&2; exit 2; }

work="$(mktemp -d)"
server=""
cleanup() { [[ -n "$server" ]] && kill "$server" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

/usr/bin/python3 - "$work" <<'PY'
import glob, gzip, os, sys
work = sys.argv[1]
docs = sorted((abs(os.path.getsize(p) - 330_000), p) for p in glob.glob("/usr/share/doc/**/*.html", recursive=True)
              if os.path.isfile(p) and not os.path.islink(p))
pages = [p for _, p in docs[:10]]
for i, path in enumerate(pages[:9], 1):
    open(os.path.join(work, "p%d.html" % i), "wb").write(open(path, "rb").read())
open(os.path.join(work, "gz.html.gz"), "wb").write(gzip.compress(open(pages[9], "rb").read()))
big = sorted(glob.glob("/usr/share/doc/**/*.html", recursive=True), key=lambda p: -os.path.getsize(p))
data = b""
while len(data) < 30_000_000:
    for path in big[:20]:
        data += open(path, "rb").read()
open(os.path.join(work, "big.html"), "wb").write(data[:30_000_000])
PY
/usr/bin/python3 "$here/page_server.py" "$work" > "$work/port" &
server=$!
for _ in $(seq 50); do [[ -s "$work/port" ]] && break; sleep 0.1; done
port="$(cat "$work/port")"
big=$(stat -c %s "$work/big.html")
if [[ -n "$alarm" ]]; then
    echo "alarm mode: $alarm s; the machine is shared and loaded"
    out="$(QT_QPA_PLATFORM=offscreen "$bench" "http://127.0.0.1:$port" --alarm "$alarm")" || true
    echo "$out" | grep -v "^ALARM_GAP_MS="
    eval "$(echo "$out" | grep "^ALARM_GAP_MS=")"
    awk -v g="$ALARM_GAP_MS" -v p="$ALARM_PLAYING" 'BEGIN{
        printf "longest UI gap %d ms (goal <= 250): %s; the sound plays at the end: %s\n", g, (g <= 250 ? "met" : "NOT met"), (p ? "yes" : "NO");
    }'
    exit 0
fi
echo "large page: $(awk -v b="$big" 'BEGIN{printf "%.1f", b/1e6}') MB; $passes passes per run; the machine is shared and loaded"

gaps=(); owngaps=(); idlegaps=(); peaks=(); stops=(); idles=()
for run in $(seq "$runs"); do
    echo "== run $run"
    out="$(QT_QPA_PLATFORM=offscreen "$bench" "http://127.0.0.1:$port" --passes "$passes" --timeout 3)"
    echo "$out" | grep -v "^IDLE_GAP_MS="
    eval "$(echo "$out" | grep "^IDLE_GAP_MS=")"
    gaps+=("$GAP_MS"); owngaps+=("$OWN_GAP_MS"); idlegaps+=("$IDLE_GAP_MS"); peaks+=("$PEAK_KB"); stops+=("$STOP_KB"); idles+=("$IDLE_KB")
done
median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }
gap=$(median "${gaps[@]}"); owngap=$(median "${owngaps[@]}"); idlegap=$(median "${idlegaps[@]}"); peak=$(median "${peaks[@]}"); stop=$(median "${stops[@]}"); idle=$(median "${idles[@]}")
echo "== median of $runs runs"
awk -v ig="$idlegap" -v og="$owngap" -v g="$gap" -v p="$peak" -v s="$stop" -v i="$idle" -v b="$big" 'BEGIN{
    printf "longest UI gap %d ms (goal <= 16): %s; idle window on this machine: %d ms\n", g, (g <= 16 ? "met" : "NOT met"), ig;
    printf "  leaving out gaps in which the system preempted the window thread (a loaded machine): %d ms\n", og;
    printf "peak RssAnon %.1f MB = %.2f x the large page (goal <= 3): %s\n", p/1024, p*1024/b, (p*1024 <= 3*b ? "met" : "NOT met");
    printf "RssAnon after Stop %.1f MB, idle %.1f MB: %+.1f MB (goal <= 20): %s\n", s/1024, i/1024, (s-i)/1024, ((s-i)/1024 <= 20 ? "met" : "NOT met");
}'
