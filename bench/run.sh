#!/usr/bin/env bash
# Speed and memory of the page-to-text engine: prints MB/s and peak memory.
#
#   bench/run.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR holds the built `tervane` and `bench/html_text_bench` (default: build, a Release
# build is meant); WORK_DIR receives the pages (default: /tmp/tervane-bench), made by
# bench/make_pages.py from this machine's Debian documentation and generated Chinese pages.
# Figures:
#   1. `tervane text` over all pages in one process: MB/s of page bytes, peak memory.
#   2. html_text_bench: HtmlToText alone over the same pages, in memory.
#   3. `tervane text` on each 50 MB page: time, peak memory, and peak memory / page size.
#   4. Hostile inputs at 1x, 2x, 4x size: the time must grow linearly.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
work="${2:-/tmp/tervane-bench}"
tervane="$build/tervane"
bench="$build/bench/html_text_bench"
for f in "$tervane" "$bench"; do
    [[ -x "$f" ]] || { echo "missing $f: build the targets tervane and html_text_bench first" >&2; exit 2; }
done
[[ -d "$work/pages" && -d "$work/big" ]] || /usr/bin/python3 "$here/make_pages.py" "$work"

# Runs a command with stdout thrown away; prints wall seconds and the peak resident memory.
measure() {
    /usr/bin/python3 - "$@" <<'EOF'
import resource, subprocess, sys, time
t = time.monotonic()
r = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL)
wall = time.monotonic() - t
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
print("%.3f %.1f %d" % (wall, peak, r.returncode))
EOF
}

mapfile -t pages < <(find "$work/pages" -type f -name '*.htm*' | sort)
bytes=$(cat "${pages[@]}" | wc -c)
echo "== tervane text over ${#pages[@]} pages, $(awk -v b="$bytes" 'BEGIN{printf "%.1f", b/1e6}') MB, one process"
walls=()
for run in 1 2 3 4 5; do
    read -r wall peak rc < <(measure "$tervane" text "${pages[@]}")
    walls+=("$wall")
    echo "   run $run: ${wall} s  $(awk -v b="$bytes" -v w="$wall" 'BEGIN{printf "%.1f", b/1e6/w}') MB/s  peak ${peak} MB  exit $rc"
done
median=$(printf '%s\n' "${walls[@]}" | sort -n | sed -n 3p)
echo "   median: ${median} s  $(awk -v b="$bytes" -v w="$median" 'BEGIN{printf "%.1f", b/1e6/w}') MB/s"

echo "== HtmlToText in one process (html_text_bench)"
"$bench" --repeat 3 "$work/pages"

echo "== 50 MB pages"
for page in "$work"/big/*.html; do
    size=$(stat -c %s "$page")
    read -r wall peak rc < <(measure "$tervane" text "$page")
    echo "   $(basename "$page"): $(awk -v b="$size" 'BEGIN{printf "%.1f", b/1e6}') MB  ${wall} s" \
         " $(awk -v b="$size" -v w="$wall" 'BEGIN{printf "%.1f", b/1e6/w}') MB/s  peak ${peak} MB" \
         " = $(awk -v b="$size" -v p="$peak" 'BEGIN{printf "%.2f", p*1048576/b}') x page  exit $rc"
done

echo "== hostile inputs (ms at 1x, 2x, 4x size)"
"$bench" --hostile
