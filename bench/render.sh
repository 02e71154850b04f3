#!/usr/bin/env bash
# Pages whose text scripts make, read through chromium and read as HTML, side by side:
#
#   bench/render.sh [BUILD_DIR] [RUNS]
#
# Serves four local pages on 127.0.0.1 (static text; text written by an inline script; added
# after a fetch() of a JSON file; added after an 800 ms timer) and prints, per page and path, the
# wall and CPU time per read, the browser's peak memory over all its processes, its first start,
# and the time from Stop until no process of it is left. Goals on this machine: a script-built
# page read within 1.5 s of its request; the browser gone within 2 s of Stop.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
runs="${2:-5}"
bench="$build/bench/render_bench"
[[ -x "$bench" ]] || { echo "missing $bench: build the target render_bench first" >&2; exit 2; }
work="$(mktemp -d)"
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
cat >"$work/static.html" <<'HTML'
<p>Price 42</p>
HTML
cat >"$work/inline.html" <<'HTML'
<p>shell</p><script>document.body.insertAdjacentHTML('beforeend', '<p>Price ' + 6 * 7 + '</p>')</script>
HTML
echo '{"price": "Price 42"}' >"$work/data.json"
cat >"$work/fetched.html" <<'HTML'
<p>shell</p><div id=out></div><script>fetch('data.json').then(r => r.json()).then(d => { out.textContent = d.price })</script>
HTML
cat >"$work/timer.html" <<'HTML'
<p>shell</p><script>setTimeout(() => document.body.insertAdjacentHTML('beforeend', '<p>Price 42</p>'), 800)</script>
HTML
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
/usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work" >/dev/null 2>&1 &
server=$!
for _ in $(seq 50); do /usr/bin/python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/static.html')" 2>/dev/null && break; sleep 0.1; done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
"$bench" "http://127.0.0.1:$port" --runs "$runs"
