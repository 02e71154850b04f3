#!/usr/bin/python3
"""`tervane pass` beside Debian's urlwatch 2.25, on the same 12 pages served over loopback HTTP.

  bench/pass_vs_urlwatch.py [--runs N] TERVANE

TERVANE is a built `tervane` (a Release build is meant); urlwatch comes from Debian
(apt install urlwatch). The 12 pages are real HTML documentation installed under /usr/share/doc
(about 4 MB in all), served by bench/page_server.py from this process, so the server's work is
not counted. tervane checks each page for two keywords; urlwatch runs the same 12 URLs as jobs
with its html2text filter (its default method) and compares with its cache, after one warm-up
run that fills the cache. Each figure is the median of N runs (default 5), interleaved:
CPU time (user + system) and peak resident memory of the process. Goals: tervane at most one
third of urlwatch's CPU time and at most half of its peak memory.
"""
import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_server  # noqa: E402


def pick_pages(count=12, total=4_000_000):
    """The `count` HTML files under /usr/share/doc whose sizes lie closest to total/count."""
    want = total / count
    files = []
    for path in glob.glob("/usr/share/doc/**/*.html", recursive=True):
        if os.path.isfile(path) and not os.path.islink(path):
            files.append((abs(os.path.getsize(path) - want), path))
    files.sort()
    return [path for _, path in files[:count]]


def measure(cmd, env=None):
    """CPU ms (user+sys), peak RSS MB, exit status, stdout of one run of cmd."""
    start = time.monotonic()
    process = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    out = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    cpu = (usage.ru_utime + usage.ru_stime) * 1000
    return cpu, usage.ru_maxrss / 1024, process.returncode, out, time.monotonic() - start


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("tervane")
    args = parser.parse_args()
    urlwatch = shutil.which("urlwatch")
    if not urlwatch:
        print("urlwatch is missing: apt install urlwatch", file=sys.stderr)
        return 2
    version = subprocess.run([urlwatch, "--version"], capture_output=True, text=True).stdout.strip()

    with tempfile.TemporaryDirectory() as work:
        site = os.path.join(work, "site")
        os.mkdir(site)
        pages = pick_pages()
        total = 0
        for i, path in enumerate(pages, 1):
            shutil.copyfile(path, os.path.join(site, "p%d.html" % i))
            total += os.path.getsize(path)
        server = page_server.serve(site)
        urls = ["http://127.0.0.1:%d/p%d.html" % (server.server_port, i) for i in range(1, len(pages) + 1)]

        # tervane: a program folder whose set.ini marks the 12 rows.
        data = os.path.join(work, "tervane")
        os.mkdir(data)
        lines = ["/nowhere/军号.mp3", "to@example.com", "from@example.com", "x", "smtp.example.com", "60", "30"]
        lines += ["%d 是 停止 %s deprecated+价格 否 否 否" % (i, url) for i, url in enumerate(urls, 1)]
        with open(os.path.join(data, "set.ini"), "wb") as f:
            f.write(("\r\n".join(lines) + "\r\n").encode("gb18030"))
        tervane_cmd = [args.tervane, "pass", "--data-dir", data]

        # urlwatch: the same URLs as jobs with the html2text filter, its own files in a folder.
        home = os.path.join(work, "urlwatch")
        os.mkdir(home)
        with open(os.path.join(home, "urls.yaml"), "w") as f:
            f.write("\n---\n".join("name: p%d\nurl: %s\nfilter:\n  - html2text\n" % (i, url)
                                   for i, url in enumerate(urls, 1)))
        urlwatch_cmd = [urlwatch, "--urls", os.path.join(home, "urls.yaml"), "--config",
                        os.path.join(home, "urlwatch.yaml"), "--cache", os.path.join(home, "cache.db")]
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home, XDG_CACHE_HOME=home, NO_COLOR="1")
        subprocess.run(urlwatch_cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)  # config and cache

        figures = {"tervane pass": [], "urlwatch": []}
        for _ in range(args.runs):
            cpu, peak, status, out, _ = measure(tervane_cmd)
            if status not in (0, 1) or out.count(b"\n") != len(urls):
                print("tervane pass failed (exit %d):\n%s" % (status, out.decode(errors="replace")), file=sys.stderr)
                return 2
            figures["tervane pass"].append((cpu, peak))
            cpu, peak, status, out, _ = measure(urlwatch_cmd, env)
            if status != 0:
                print("urlwatch failed (exit %d)" % status, file=sys.stderr)
                return 2
            figures["urlwatch"].append((cpu, peak))
        server.shutdown()

    print("%d pages, %.1f MB of HTML from /usr/share/doc, served over loopback HTTP" % (len(pages), total / 1e6))
    print("median of %d runs, interleaved; the machine is shared (2 cores, several builds and tests"
          " running), so absolute times vary from run to run" % args.runs)
    result = {}
    for name, runs in figures.items():
        cpu = median([c for c, _ in runs])
        peak = median([p for _, p in runs])
        result[name] = (cpu, peak)
        label = name if name != "urlwatch" else version
        print("  %-16s CPU %7.1f ms   peak RSS %6.1f MB   (runs: %s)" % (
            label, cpu, peak, ", ".join("%.0f" % c for c, _ in runs)))
    cpu_ratio = result["tervane pass"][0] / result["urlwatch"][0]
    mem_ratio = result["tervane pass"][1] / result["urlwatch"][1]
    print("tervane / urlwatch: CPU %.2f (goal <= 0.33: %s), peak memory %.2f (goal <= 0.50: %s)" % (
        cpu_ratio, "met" if cpu_ratio <= 1 / 3 else "NOT met", mem_ratio, "met" if mem_ratio <= 0.5 else "NOT met"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
