#!/usr/bin/env python3
"""HTTPS server for the updater's integration tests.

Answers every GET from a route table (a JSON file the test rewrites between requests) and appends
each request to a log. Prints its port on the first line of standard output once it listens.

A route: {"status": 200, "headers": {...}, "body_file": path | "body": text,
          "content_length": true, "chunk": bytes per write, "pause_ms": pause between writes,
          "stall_after": bytes sent before the answer stops without closing,
          "chunked": true to frame the body in HTTP/1.1 chunks (whatever Content-Length says)}
"""
import argparse
import json
import ssl
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

log_lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    # HTTP/1.0: one request per connection, and a body without Content-Length ends at the close.
    protocol_version = "HTTP/1.0"

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        with log_lock, open(self.server.log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps({"path": self.path, "headers": dict(self.headers.items())}) + "\n")
        with open(self.server.routes_path, encoding="utf-8") as f:
            route = json.load(f).get(self.path, {"status": 404, "body": "no such route"})

        if "body_file" in route:
            with open(route["body_file"], "rb") as f:
                body = f.read()
        else:
            body = route.get("body", "").encode()

        chunked = route.get("chunked", False)
        if chunked:
            self.protocol_version = "HTTP/1.1"
            self.close_connection = True
        self.send_response(route.get("status", 200))
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
            self.send_header("Connection", "close")
        for name, value in route.get("headers", {}).items():
            self.send_header(name, value)
        if route.get("content_length", True) and "Content-Length" not in route.get("headers", {}) and not chunked:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()

        stall_after = route.get("stall_after")
        if stall_after is not None:
            self.wfile.write(body[:stall_after])
            self.wfile.flush()
            time.sleep(120)
            return
        chunk = route.get("chunk") or max(len(body), 1)
        for start in range(0, len(body), chunk):
            piece = body[start:start + chunk]
            self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece) if chunked else piece)
            self.wfile.flush()
            if route.get("pause_ms"):
                time.sleep(route["pause_ms"] / 1000)
        if chunked:
            self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--routes", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.routes_path = args.routes
    server.log_path = args.log
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
