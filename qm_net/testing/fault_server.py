"""A content server with faults, for download tests.

Usage: fault_server.py ROUTES LOG

Listens on 127.0.0.1 on a port of its own and prints that port on its first line. For every
request it reads ROUTES afresh (lines "path<TAB>mode<TAB>bytes<TAB>times<TAB>file") and answers
with the route's fault for its first `times` requests (every request when 0), whole after that:
  whole  the file's bytes
  cut    a head that announces the whole file, the first `bytes` bytes, then a closed connection
  extra  the file followed by `bytes` more bytes, all announced
  stall  a head that announces the whole file, the first `bytes` bytes, then silence until the
         client leaves
  status the whole file under the status `bytes`; a 206 names the whole file as its range
A path without a route answers 404. Each request is appended to LOG as
"milliseconds<TAB>status<TAB>path<TAB>range".
"""

import http.server
import select
import sys
import threading
import time

ROUTES = sys.argv[1]
LOG = sys.argv[2]
LOG_LOCK = threading.Lock()
SEEN = {}


def routes():
    table = {}
    with open(ROUTES, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            path, mode, count, times, body = line.split("\t", 4)
            table[path] = (mode, int(count), int(times), body)
    return table


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self, status):
        line = "%.3f\t%d\t%s\t%s\n" % (
            time.monotonic() * 1000.0,
            status,
            self.path,
            self.headers.get("Range", ""),
        )
        with LOG_LOCK:
            with open(LOG, "a", encoding="utf-8") as f:
                f.write(line)

    def do_GET(self):
        route = routes().get(self.path)
        if route is None:
            self.record(404)
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        mode, count, times, body_file = route
        # Counted per route, so a changed route starts afresh.
        key = (self.path,) + route
        with LOG_LOCK:
            seen = SEEN.get(key, 0)
            SEEN[key] = seen + 1
        if times and seen >= times:
            mode = "whole"
        with open(body_file, "rb") as f:
            body = f.read()
        status = count if mode == "status" else 200
        self.record(status)
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        if mode == "status" and status == 206:
            self.send_header("Content-Range", "bytes 0-%d/%d" % (len(body) - 1, len(body)))
        if mode == "extra":
            self.send_header("Content-Length", str(len(body) + count))
        else:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if mode in ("whole", "status"):
            self.wfile.write(body)
        elif mode == "extra":
            self.wfile.write(body + b"\0" * count)
        elif mode == "cut":
            self.wfile.write(body[:count])
            self.wfile.flush()
            self.close_connection = True
        elif mode == "stall":
            self.wfile.write(body[:count])
            self.wfile.flush()
            self.close_connection = True
            while True:
                ready, _, _ = select.select([self.connection], [], [], 1.0)
                if ready and not self.connection.recv(4096):
                    break


class Server(http.server.ThreadingHTTPServer):
    # Room for every worker's connection at once; the default of 5 drops SYNs.
    request_queue_size = 128


def main():
    server = Server(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
