#!/usr/bin/python3
"""CPU cost of one command-line run: `tervane check` of a page over loopback HTTP and HTTPS,
beside `tervane text` of the same page read from a file.

  bench/check_cost.py [--runs N] [--page FILE] TERVANE

TERVANE is a built `tervane` (a Release build is meant). The page defaults to the largest HTML
file of about 330 KB found under /usr/share/doc, else a generated one. The HTTPS server uses a
throw-away certificate that SSL_CERT_FILE names. Figures are CPU time (user + system) of the
child process, median of N runs (default 11); the goal is check over http <= text + 10 ms.
"""
import argparse
import glob
import http.server
import os
import resource
import ssl
import subprocess
import sys
import tempfile
import threading


def cpu_ms(cmd, env=None):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env, check=False)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return ((after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)) * 1000


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def pick_page(folder):
    best = None
    for path in glob.glob("/usr/share/doc/**/*.html", recursive=True):
        size = os.path.getsize(path)
        if 250_000 <= size <= 450_000 and (best is None or abs(size - 330_000) < abs(best[0] - 330_000)):
            best = (size, path)
    if best:
        return best[1]
    path = os.path.join(folder, "page.html")
    with open(path, "w", encoding="utf-8") as f:
        f.write("<html><body>")
        for i in range(6000):
            f.write("<p class=c%d>price report %d, market update</p>\n" % (i % 7, i))
        f.write("</body></html>")
    return path


def serve(folder, context=None):
    handler = lambda *a, **k: http.server.SimpleHTTPRequestHandler(*a, directory=folder, **k)
    http.server.SimpleHTTPRequestHandler.log_message = lambda *a: None
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    if context:
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--page")
    parser.add_argument("tervane")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as work:
        page = args.page or pick_page(work)
        site = os.path.join(work, "site")
        os.mkdir(site)
        with open(page, "rb") as src, open(os.path.join(site, "page.html"), "wb") as dst:
            dst.write(src.read())
        cert, key = os.path.join(work, "c.pem"), os.path.join(work, "k.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", key, "-out", cert], check=True, capture_output=True)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        plain, secure = serve(site), serve(site, context)
        env = dict(os.environ, SSL_CERT_FILE=cert)
        size = os.path.getsize(page)
        print("page: %s, %d KB; CPU time (user+sys) of the process, median of %d runs" % (page, size // 1000, args.runs))
        print("(the machine is shared and loaded: figures move by a few ms from run to run)")

        cases = [
            ("tervane --version", [args.tervane, "--version"], None),
            ("tervane text FILE", [args.tervane, "text", page], None),
            ("tervane check http://", [args.tervane, "check", "http://127.0.0.1:%d/page.html" % plain.server_port, "zzz"], None),
            ("tervane check https://", [args.tervane, "check", "https://127.0.0.1:%d/page.html" % secure.server_port, "zzz"], env),
        ]
        # Interleaved, so that a change in the machine's load touches every case alike.
        runs = {name: [] for name, _, _ in cases}
        for _ in range(args.runs):
            for name, cmd, e in cases:
                runs[name].append(cpu_ms(cmd, e))
        figures = {name: median(v) for name, v in runs.items()}
        for name, value in figures.items():
            print("  %-24s %7.1f ms" % (name, value))
        text, check = figures["tervane text FILE"], figures["tervane check http://"]
        verdict = "met" if check <= text + 10 else "NOT met"
        print("check http - text = %+.1f ms (goal: at most +10 ms): %s" % (check - text, verdict))
        print("check https - check http = %+.1f ms (TLS handshake and the CA store, read once)"
              % (figures["tervane check https://"] - check))


if __name__ == "__main__":
    sys.exit(main())
