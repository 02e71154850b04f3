#!/usr/bin/python3
"""A page server on 127.0.0.1 for the benchmarks.

  page_server.py FOLDER      prints the port on stdout, then serves until killed

Serves the files of FOLDER (the query part of a request is ignored). A file whose name ends in
".gz" goes out as it is with "Content-Encoding: gzip" and type text/html; the path /silent reads
the request and never answers. Importable: serve(folder) returns the running server.
"""
import http.server
import os
import sys
import threading


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        if path == "/silent":
            threading.Event().wait()  # this connection never gets an answer
            return
        file = os.path.join(self.directory, path.lstrip("/"))
        if not os.path.isfile(file):
            self.send_error(404)
            return
        with open(file, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        if file.endswith(".gz"):
            self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def serve(folder):
    server = Server(("127.0.0.1", 0), lambda *a, **k: Handler(*a, directory=folder, **k))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


if __name__ == "__main__":
    running = serve(sys.argv[1])
    print(running.server_port, flush=True)
    threading.Event().wait()
