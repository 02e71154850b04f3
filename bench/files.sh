#!/usr/bin/env bash
# Figures for the program's own files; prints them, never fails.
#
#   bench/files.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR holds a Release build of `tervane` and `bench/files_bench` (default: build);
# WORK_DIR receives the generated files (default: /tmp/tervane-files-bench).
# Figures:
#   1. DecodeGbk on 8, 16 and 32 MB of lone 0x80 bytes (and of "a" 0x80 pairs): the time must
#      grow linearly with the size.
#   2. Microseconds per log entry added with 100,000 entries in the log.
#   3. A 50 MiB data.ini of ordinary log entries: the real window started offscreen in a folder
#      that holds it, SIGTERM half a second later; wall time from start to exit (target: under
#      3 s) and peak memory as a multiple of the file size (target: at most 4).
#
# Figures on the shared 2-core build machine under load (Release build, 2026-12-13):
#   DecodeGbk, lone 0x80 only: 8 MB 0.57 s, 16 MB 1.04 s, 32 MB 2.00 s (linear, ~16 MB/s; every
#     byte a euro sign); "a" 0x80 pairs: 8 MB 0.38 s, 16 MB 0.63 s, 32 MB 1.30 s
#   AddLogEntry with 100,000 entries in the log: 11 us per entry
#   50 MiB data.ini: 2.73 s from start to exit (SIGTERM at 0.5 s), exit 0, peak 177 MiB = 3.54x
#     the file; data.ini saved whole with the exit entry on top
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
work="${2:-/tmp/tervane-files-bench}"
for f in "$build/tervane" "$build/bench/files_bench"; do
    [[ -x "$f" ]] || { echo "missing $f: build the targets tervane and files_bench first" >&2; exit 2; }
done
mkdir -p "$work"

echo "== lone 0x80 bytes"
"$build/bench/files_bench" euro 32
echo "== log entries"
"$build/bench/files_bench" log-entries

echo "== 50 MiB data.ini, start to closed window on SIGTERM"
folder="$work/program"
rm -rf "$folder"
mkdir -p "$folder"
/usr/bin/python3 - "$folder/data.ini" <<'PY'
import sys
entry = ("发现关键词：价格 上调 \r\n网址：http://www.example.com/news/item?id=%d\r\n"
         "时间：2011-10-20 14:03:05\r\n\r\n")
target = 50 * 1024 * 1024
out = bytearray()
i = 0
while len(out) < target:
    out += (entry % i).encode("gbk")
    i += 1
open(sys.argv[1], "wb").write(out)
PY
size=$(stat -c %s "$folder/data.ini")
QT_QPA_PLATFORM=offscreen /usr/bin/python3 - "$build/tervane" "$folder" "$size" <<'PY'
import os, resource, signal, subprocess, sys, time
binary, folder, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
start = time.monotonic()
child = subprocess.Popen([binary, "--data-dir", folder], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
time.sleep(0.5)
child.send_signal(signal.SIGTERM)
_, err = child.communicate()
wall = time.monotonic() - start
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024
head = open(os.path.join(folder, "data.ini"), "rb").read(12).decode("gbk", "replace")
saved = os.path.getsize(os.path.join(folder, "data.ini"))
print("   data.ini %.1f MiB: %.2f s from start to exit (SIGTERM at 0.5 s), exit %d, peak %.0f MiB = %.2f x the file"
      % (size / 1048576, wall, child.returncode, peak / 1048576, peak / size))
print("   saved %.1f MiB, first line %r%s" % (saved / 1048576, head.split("\r\n")[0],
      ("; stderr: " + err.decode(errors="replace").strip()) if err.strip() else ""))
PY
