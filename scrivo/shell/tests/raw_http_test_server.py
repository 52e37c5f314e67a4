#!/usr/bin/python3
"""HTTP/1.1 server with scripted answers for the socket client tests, on 127.0.0.1 only.

Argument: PORT. Each connection may carry several requests; the request's path picks the answer:
  /echo         200 with the request (head and body) as the body, keep-alive
  /stats        200 with "connections=N requests=M" counted before this request
  /continue     100 Continue and the 200 answer in one send
  /continue-late 100 Continue, a pause, then the 200 answer
  /split        Content-Length 5 sent in two pieces
  /chunked      three chunks in separate sends, and a trailer
  /lying-long   declares 100 bytes, sends 10 and closes
  /lying-short  declares 3 bytes, sends 6
  /nolength     no length: the body ends with the connection
  /never        declares 100 bytes, sends 10 and then nothing
  /silent       reads the request and never answers
  /drop         closes without an answer
  /close-after  answers (keep-alive) and then closes
  /bighead      a head of about 100 KB
  /gzip, /deflate, /raw-deflate  a UTF-8 text, compressed
  /chinese      a UTF-8 text
  /status500    500
"""
import socket
import sys
import threading
import time
import zlib
import gzip

port = int(sys.argv[1])
lock = threading.Lock()
counts = {"connections": 0, "requests": 0}
TEXT = "报告正常 report".encode("utf-8")


def answer(body, extra=b"", status=b"200 OK"):
    return (b"HTTP/1.1 " + status + b"\r\nContent-Length: " + str(len(body)).encode() +
            b"\r\n" + extra + b"\r\n" + body)


def read_request(conn, pending):
    while b"\r\n\r\n" not in pending:
        data = conn.recv(65536)
        if not data:
            return None, b""
        pending += data
    head, _, rest = pending.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    while len(rest) < length:
        data = conn.recv(65536)
        if not data:
            return None, b""
        rest += data
    return head + b"\r\n\r\n" + rest[:length], rest[length:]


def serve(conn):
    pending = b""
    try:
        while True:
            request, pending = read_request(conn, pending)
            if request is None:
                return
            with lock:
                stats = b"connections=%d requests=%d" % (counts["connections"], counts["requests"])
                counts["requests"] += 1
            path = request.split(b" ")[1].split(b"?")[0]
            if path == b"/echo":
                conn.sendall(answer(request, b"Connection: keep-alive\r\n"))
            elif path == b"/stats":
                conn.sendall(answer(stats))
            elif path == b"/continue":
                conn.sendall(b"HTTP/1.1 100 Continue\r\n\r\n" + answer(b"hello"))
            elif path == b"/continue-late":
                conn.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
                time.sleep(0.1)
                conn.sendall(answer(b"later"))
            elif path == b"/split":
                conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhe")
                time.sleep(0.1)
                conn.sendall(b"llo")
            elif path == b"/chunked":
                conn.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n")
                time.sleep(0.05)
                conn.sendall(b"5;name=x\r\npedia\r\n")
                time.sleep(0.05)
                conn.sendall(b"E\r\n in\r\n\r\nchunks.\r\n0\r\nExpires: never\r\n\r\n")
            elif path == b"/lying-long":
                conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789")
                return
            elif path == b"/lying-short":
                conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef")
            elif path == b"/nolength":
                conn.sendall(b"HTTP/1.1 200 OK\r\n\r\nall of ")
                time.sleep(0.05)
                conn.sendall(b"it")
                return
            elif path == b"/never":
                conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789")
                time.sleep(30)
                return
            elif path == b"/silent":
                time.sleep(30)
                return
            elif path == b"/drop":
                return
            elif path == b"/close-after":
                conn.sendall(answer(b"closing", b"Connection: keep-alive\r\n"))
                return
            elif path == b"/bighead":
                lines = b"".join(b"X-Filler-%d: %s\r\n" % (i, b"y" * 90) for i in range(1000))
                conn.sendall(answer(b"big", lines))
            elif path == b"/gzip":
                conn.sendall(answer(gzip.compress(TEXT), b"Content-Encoding: gzip\r\n"))
            elif path == b"/deflate":
                conn.sendall(answer(zlib.compress(TEXT), b"Content-Encoding: deflate\r\n"))
            elif path == b"/raw-deflate":
                packer = zlib.compressobj(wbits=-15)
                conn.sendall(answer(packer.compress(TEXT) + packer.flush(), b"Content-Encoding: deflate\r\n"))
            elif path == b"/chinese":
                conn.sendall(answer(TEXT, b"Content-Type: text/plain; charset=utf-8\r\n"))
            elif path == b"/status500":
                conn.sendall(answer(b"failed", b"", b"500 Internal Server Error"))
            else:
                conn.sendall(answer(b"not found", b"", b"404 Not Found"))
    except OSError:
        pass
    finally:
        conn.close()


listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", port))
listener.listen(16)
while True:
    client, _ = listener.accept()
    with lock:
        counts["connections"] += 1
    threading.Thread(target=serve, args=(client,), daemon=True).start()
