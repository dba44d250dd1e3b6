#!/usr/bin/env python3
"""Loopback HTTP(S) server for the HTTP client tests.

Listens on 127.0.0.1 at a free port, prints "PORT <n>" on one line once it accepts connections, and
serves until its standard input closes (so it ends with the test that started it).

  /text               200 "hello"
  /echo               GET or PUT: a JSON object with the method, the content type and the body
  /status/<code>      that status with a short body
  /silent             reads the request and never answers
  /big/<n>            n bytes with a Content-Length
  /chunked/<n>        n bytes in chunks, no Content-Length
  /redirect/<n>       n redirects before "arrived"
  /loop               redirects to itself for ever

  --cert FILE --key FILE   serve https with that certificate
  --serve PATH FILE        answer GET PATH with the file's bytes (repeatable)
"""
import argparse
import json
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    documents = {}

    def log_message(self, fmt, *args):
        pass

    def send_text(self, status, body, content_type="text/plain"):
        data = body.encode() if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def redirect(self, where):
        self.send_response(302)
        self.send_header("Location", where)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        parts = self.path.split("/")
        if self.path in self.documents:
            with open(self.documents[self.path], "rb") as f:
                self.send_text(200, f.read(), "application/json")
        elif self.path == "/text":
            self.send_text(200, "hello")
        elif self.path == "/echo":
            self.send_text(200, json.dumps({
                "method": self.command,
                "contentType": self.headers.get("Content-Type") or "",
                "body": body.decode("utf-8", "replace"),
            }), "application/json")
        elif len(parts) == 3 and parts[1] == "status":
            self.send_text(int(parts[2]), "status " + parts[2])
        elif self.path == "/silent":
            # Holds the connection without a byte of answer; the client gives up first.
            time.sleep(60)
        elif len(parts) == 3 and parts[1] == "big":
            self.send_text(200, b"x" * int(parts[2]))
        elif len(parts) == 3 and parts[1] == "chunked":
            n = int(parts[2])
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            step = 65536
            try:
                while n > 0:
                    k = min(step, n)
                    self.wfile.write(b"%x\r\n" % k + b"y" * k + b"\r\n")
                    n -= k
                self.wfile.write(b"0\r\n\r\n")
            except OSError:
                pass
        elif len(parts) == 3 and parts[1] == "redirect":
            n = int(parts[2])
            if n <= 0:
                self.send_text(200, "arrived")
            else:
                self.redirect("/redirect/%d" % (n - 1))
        elif self.path == "/loop":
            self.redirect("/loop")
        else:
            self.send_text(404, "no such page")

    do_GET = handle_any
    do_PUT = handle_any


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # Clients that hang up early (the size and time-out tests do) are expected.
        pass


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--serve", nargs=2, action="append", default=[], metavar=("PATH", "FILE"))
    args = ap.parse_args()
    Handler.documents = {path: file for path, file in args.serve}
    server = Server(("127.0.0.1", 0), Handler)
    if args.cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.cert, args.key)
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
