#!/usr/bin/env bash
# What a region costs: `tervane text --select CSS` against `tervane text` over the bench pages
# (bench/make_pages.py, as bench/run.sh uses them), nine runs each, interleaved, their medians.
#
#   bench/select.sh [BUILD_DIR] [WORK_DIR]
#
# Selectors: one that matches much of every page ("p"), one that matches nothing (".price"), one
# that counts an element's place ("li:nth-child(2)", still walked while parsed), and one that looks
# at siblings, which parses every page whole ("td + td"): the largest page (8 MB) is then held as
# a whole tree instead of being walked while it is parsed.
# Goal: --select costs at most 10 % more CPU time than text (the median of CPU time, which
# follows the machine's load less than wall time does).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
work="${2:-/tmp/tervane-bench}"
tervane="$build/tervane"
[[ -x "$tervane" ]] || { echo "missing $tervane: build the target tervane first" >&2; exit 2; }
[[ -d "$work/pages" ]] || /usr/bin/python3 "$here/make_pages.py" "$work"
mapfile -t pages < <(find "$work/pages" -type f -name '*.htm*' | sort)

# Wall and CPU seconds of one run, its output thrown away (a page the selector misses is said on stderr).
measure() {
    /usr/bin/python3 - "$@" <<'PY'
import resource, subprocess, sys, time
t = time.monotonic()
r = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
wall = time.monotonic() - t
u = resource.getrusage(resource.RUSAGE_CHILDREN)
print("%.3f %.3f %d %.1f" % (wall, u.ru_utime + u.ru_stime, r.returncode, u.ru_maxrss / 1024))
PY
}
median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }

echo "== load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; ${#pages[@]} pages"
for selector in "p" ".price" "li:nth-child(2)" "td + td"; do
    plain_cpu=() select_cpu=() plain_wall=() select_wall=()
    for run in 1 2 3 4 5 6 7 8 9; do
        read -r wall cpu rc plain_peak < <(measure "$tervane" text --jobs 1 "${pages[@]}")
        plain_wall+=("$wall"); plain_cpu+=("$cpu")
        read -r wall cpu rc select_peak < <(measure "$tervane" text --jobs 1 --select "$selector" "${pages[@]}")
        select_wall+=("$wall"); select_cpu+=("$cpu")
    done
    p=$(median "${plain_cpu[@]}"); s=$(median "${select_cpu[@]}")
    pw=$(median "${plain_wall[@]}"); sw=$(median "${select_wall[@]}")
    ratio=$(awk -v a="$s" -v b="$p" 'BEGIN{printf "%+.1f", (a/b-1)*100}')
    goal=$(awk -v a="$s" -v b="$p" 'BEGIN{print (a <= b*1.10) ? "met" : "not met"}')
    echo "--select '$selector': CPU ${s} s against ${p} s (${ratio} %), wall ${sw} s against ${pw} s, peak ${select_peak} MB against ${plain_peak} MB; goal at most +10 %: $goal"
done

# A pass over twelve documentation pages served on 127.0.0.1, its rows without conditions and
# then with all of them (a region, a number, letter case, "新出现时" kept in a state file).
folder="$(mktemp -d)"
port_file="$folder/port"
/usr/bin/python3 "$here/page_server.py" "$work/pages" >"$port_file" &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -rf "$folder"' EXIT
for _ in $(seq 50); do [[ -s "$port_file" ]] && break; sleep 0.1; done
port=$(head -1 "$port_file")
mapfile -t rows < <(cd "$work/pages" && find . -type f -name '*.htm*' -size +100k | sort | head -12 | sed 's|^\./||')
/usr/bin/python3 - "$folder" "$port" "${rows[@]}" <<'PY'
import sys, urllib.parse
folder, port, rows = sys.argv[1], sys.argv[2], sys.argv[3:]
lines = ["", "", "", "", "", "60", "30"]
urls = ["http://127.0.0.1:%s/%s" % (port, urllib.parse.quote(r)) for r in rows]
lines += ["%d 是 停止 %s the+Debian+software 否 否 否" % (i + 1, u) for i, u in enumerate(urls)]
open(folder + "/set.ini", "wb").write(("\r\n".join(lines) + "\r\n").encode("gb18030"))
open(folder + "/with.ini", "w").write("[conditions]\n" + "".join(
    "%s=region=p%%2C%%20li&number=%%3E0&when=new&case=1\n" % urllib.parse.quote(u, safe=":/?&.-_~+@!$'()*,") for u in urls))
PY
plain_cpu=() cond_cpu=()
for run in 1 2 3 4 5; do
    rm -f "$folder/tervane.ini"
    read -r wall cpu rc peak < <(measure "$tervane" pass --data-dir "$folder")
    plain_cpu+=("$cpu")
    cp "$folder/with.ini" "$folder/tervane.ini"
    read -r wall cpu rc peak < <(measure "$tervane" pass --data-dir "$folder" --state "$folder/state.ini")
    cond_cpu+=("$cpu")
done
p=$(median "${plain_cpu[@]}"); c=$(median "${cond_cpu[@]}")
echo "pass over ${#rows[@]} rows: CPU ${c} s with conditions against ${p} s without ($(awk -v a="$c" -v b="$p" 'BEGIN{printf "%+.1f", (a/b-1)*100}') %)"
