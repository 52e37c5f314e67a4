#!/usr/bin/python3
"""Web server for the network access tests, on 127.0.0.1 only.

Arguments: PORT FOLDER TAG [CERT KEY]. With CERT and KEY it speaks HTTPS.
  /files/NAME   FOLDER/NAME (the name percent-decoded as UTF-8); honours "Range: bytes=N-"
                with 206, unless the query is "?norange"
  /early        declares 1000 bytes, sends 100 and closes
  /tag          the TAG
  /echo...      the request line and head as received
  anything else 404
Every request line is appended to FOLDER/requests-TAG.log.
"""
import http.server
import os
import socketserver
import ssl
import sys
import urllib.parse

port, folder, tag = int(sys.argv[1]), sys.argv[2], sys.argv[3]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, extra=()):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        with open(os.path.join(folder, "requests-%s.log" % tag), "a") as log:
            log.write(self.requestline + "\n")
        path, _, query = self.path.partition("?")
        if path == "/tag":
            return self.answer(200, tag.encode())
        if path.startswith("/echo"):
            return self.answer(200, (self.requestline + "\r\n" + str(self.headers)).encode())
        if path == "/early":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"x" * 100)
            self.wfile.flush()
            self.close_connection = True
            return
        if path.startswith("/files/"):
            name = urllib.parse.unquote(path[len("/files/"):])
            full = os.path.join(folder, name)
            if "/" in name or not os.path.isfile(full):
                return self.answer(404, b"not found")
            data = open(full, "rb").read()
            wanted = self.headers.get("Range", "")
            if wanted.startswith("bytes=") and wanted.endswith("-") and query != "norange":
                start = int(wanted[6:-1])
                if start >= len(data):
                    return self.answer(416, b"", [("Content-Range", "bytes */%d" % len(data))])
                return self.answer(206, data[start:],
                                   [("Content-Range", "bytes %d-%d/%d" % (start, len(data) - 1, len(data)))])
            return self.answer(200, data)
        return self.answer(404, b"not found")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


server = Server(("127.0.0.1", port), Handler)
if len(sys.argv) > 5:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[4], sys.argv[5])
    server.socket = context.wrap_socket(server.socket, server_side=True)
server.serve_forever()
