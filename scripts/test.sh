#!/usr/bin/env bash
# Builds Tervane with sanitizers and warnings as errors (installing what it needs) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTERVANE_SANITIZE=ON -DTERVANE_WERROR=ON >/dev/null
cmake --build build-test
cd build-test
ctest --output-on-failure -j2
# The program as a user installs it: install rules, desktop entry, manual page, the .deb.
bash ../scripts/check_package.sh
# A short start of the real window, offscreen, in an empty folder: once it has made its files,
# SIGTERM ends it, and both files must have been written at the exit.
folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 ./tervane --data-dir "$folder" &
program=$!
for _ in $(seq 300); do
    [[ -f "$folder/data.ini" ]] && break
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
done
kill -TERM "$program"
status=0
wait "$program" || status=$?
[[ $status -eq 0 ]] || { echo "short start: the program ended with status $status" >&2; exit 1; }
/usr/bin/python3 - "$folder" <<'PY'
import sys, os
folder = sys.argv[1]
settings = open(os.path.join(folder, "set.ini"), "rb").read().decode("gb18030")
log = open(os.path.join(folder, "data.ini"), "rb").read().decode("gb18030")
lines = settings.split("\r\n")
problems = []
if len(lines) != 8 or lines[-1] != "" or lines[3] != "KPtavo":
    problems.append("set.ini is not the seven default lines: %r" % settings)
if not log.startswith("退出程序\r\n") or "启动程序\r\n" not in log or not log.endswith("\r\n\r\n\r\n"):
    problems.append("data.ini does not hold the exit and start entries: %r" % log)
for problem in problems:
    print("short start: " + problem, file=sys.stderr)
sys.exit(1 if problems else 0)
PY
echo "short start: window opened offscreen, ended by SIGTERM, set.ini and data.ini written"
