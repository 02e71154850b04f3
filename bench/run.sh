#!/usr/bin/env bash
# Speed and memory of the page-to-text engine: prints MB/s and peak memory.
#
#   bench/run.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR holds the built `tervane` and `bench/html_text_bench` (default: build, a Release
# build is meant); WORK_DIR receives the pages (default: /tmp/tervane-bench), made by
# bench/make_pages.py from this machine's Debian documentation and generated Chinese pages.
# Figures:
#   1. `tervane text` over all pages in one process: MB/s of page bytes (of wall time and of the
#      CPU time it took, user and system), peak memory; five runs and their medians. Once as it
#      runs by default, several files at once on every core, once with --jobs 1 (one core).
#   2. html_text_bench: side by side in one process, interleaved, the parser alone (myhtml parsing
#      and walking each page), `tervane text`'s own function, and HtmlToText; MB/s and the ratio
#      of tervane text to the parser alone.
#   3. `tervane text` on each 50 MB page: time, peak memory, and peak memory / page size.
#   4. Hostile inputs at 1x, 2x, 4x size: the time must grow linearly.
# The machine's load average is printed first: on a shared machine, wall-clock figures follow it;
# CPU figures much less.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
work="${2:-/tmp/tervane-bench}"
tervane="$build/tervane"
bench="$build/bench/html_text_bench"
for f in "$tervane" "$bench"; do
    [[ -x "$f" ]] || { echo "missing $f: build the targets tervane and html_text_bench first" >&2; exit 2; }
done
[[ -d "$work/pages" && -f "$work/big/price-table-cut-50mb.html" ]] || /usr/bin/python3 "$here/make_pages.py" "$work"

# Runs a command with stdout thrown away; prints wall seconds, CPU seconds (user and system),
# the peak resident memory in MB and the exit status.
measure() {
    /usr/bin/python3 - "$@" <<'EOF'
import resource, subprocess, sys, time
t = time.monotonic()
r = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL)
wall = time.monotonic() - t
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
print("%.3f %.3f %.1f %d" % (wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024, r.returncode))
EOF
}

echo "== load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"

mapfile -t pages < <(find "$work/pages" -type f -name '*.htm*' | sort)
bytes=$(cat "${pages[@]}" | wc -c)
mbps() { awk -v b="$bytes" -v s="$1" 'BEGIN{printf "%.1f", b/1e6/s}'; }
# Five runs of `tervane text` over all pages, with the given options; the median of wall and CPU.
text_runs() {
    local walls=() cpus=() wall cpu peak rc
    for run in 1 2 3 4 5; do
        read -r wall cpu peak rc < <(measure "$tervane" text "$@" "${pages[@]}")
        walls+=("$wall")
        cpus+=("$cpu")
        echo "   run $run: ${wall} s $(mbps "$wall") MB/s, CPU ${cpu} s $(mbps "$cpu") MB/s, peak ${peak} MB, exit $rc"
    done
    wall=$(printf '%s\n' "${walls[@]}" | sort -n | sed -n 3p)
    cpu=$(printf '%s\n' "${cpus[@]}" | sort -n | sed -n 3p)
    echo "   median: ${wall} s $(mbps "$wall") MB/s, CPU ${cpu} s $(mbps "$cpu") MB/s"
    median_wall=$wall
}
# "met" or "not met": whether $1 $2 $3 holds (awk's comparison, e.g. 61.2 ">=" 60).
verdict() { awk -v a="$1" -v b="$3" "BEGIN{print (a $2 b) ? \"met\" : \"not met\"}"; }
echo "== tervane text over ${#pages[@]} pages, $(awk -v b="$bytes" 'BEGIN{printf "%.1f", b/1e6}') MB, one process, files on every core (the default)"
text_runs
echo "   goal: at least 60 MB/s over these pages (median wall): $(verdict "$(mbps "$median_wall")" ">=" 60)"
echo "== the same with --jobs 1: one file after the other on one core"
text_runs --jobs 1

echo "== the parser alone and tervane text side by side in one process (html_text_bench)"
"$bench" --repeat 7 "$work/pages"

echo "== 50 MB pages"
for page in "$work"/big/*.html; do
    size=$(stat -c %s "$page")
    read -r wall cpu peak rc < <(measure "$tervane" text "$page")
    echo "   $(basename "$page"): $(awk -v b="$size" 'BEGIN{printf "%.1f", b/1e6}') MB  ${wall} s" \
         " $(awk -v b="$size" -v w="$wall" 'BEGIN{printf "%.1f", b/1e6/w}') MB/s  CPU ${cpu} s  peak ${peak} MB" \
         " = $(awk -v b="$size" -v p="$peak" 'BEGIN{printf "%.2f", p*1048576/b}') x page  exit $rc"
    echo "      goal: peak at most 2.5 x the page: $(verdict "$(awk -v b="$size" -v p="$peak" 'BEGIN{printf "%.3f", p*1048576/b}')" "<=" 2.5)"
done

echo "== hostile inputs (ms at 1x, 2x, 4x size)"
"$bench" --hostile
