#!/usr/bin/env bash
# What a region costs: `tervane text --select CSS` against `tervane text` over the bench pages
# (bench/make_pages.py, as bench/run.sh uses them), five runs each, interleaved, their medians.
#
#   bench/select.sh [BUILD_DIR] [WORK_DIR]
#
# Selectors: one that matches much of every page ("p"), one that matches nothing (".price"),
# and one that looks at siblings, which parses every page whole ("li:nth-child(2), td + td").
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

# Wall and CPU seconds of one run, stdout thrown away.
measure() {
    /usr/bin/python3 - "$@" <<'PY'
import resource, subprocess, sys, time
t = time.monotonic()
r = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL)
wall = time.monotonic() - t
u = resource.getrusage(resource.RUSAGE_CHILDREN)
print("%.3f %.3f %d" % (wall, u.ru_utime + u.ru_stime, r.returncode))
PY
}
median() { printf '%s\n' "$@" | sort -n | sed -n 3p; }

echo "== load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; ${#pages[@]} pages"
for selector in "p" ".price" "li:nth-child(2), td + td"; do
    plain_cpu=() select_cpu=() plain_wall=() select_wall=()
    for run in 1 2 3 4 5; do
        read -r wall cpu rc < <(measure "$tervane" text --jobs 1 "${pages[@]}")
        plain_wall+=("$wall"); plain_cpu+=("$cpu")
        read -r wall cpu rc < <(measure "$tervane" text --jobs 1 --select "$selector" "${pages[@]}")
        select_wall+=("$wall"); select_cpu+=("$cpu")
    done
    p=$(median "${plain_cpu[@]}"); s=$(median "${select_cpu[@]}")
    pw=$(median "${plain_wall[@]}"); sw=$(median "${select_wall[@]}")
    ratio=$(awk -v a="$s" -v b="$p" 'BEGIN{printf "%+.1f", (a/b-1)*100}')
    goal=$(awk -v a="$s" -v b="$p" 'BEGIN{print (a <= b*1.10) ? "met" : "not met"}')
    echo "--select '$selector': CPU ${s} s against ${p} s (${ratio} %), wall ${sw} s against ${pw} s; goal at most +10 %: $goal"
done
