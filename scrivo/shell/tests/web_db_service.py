#!/usr/bin/env python3
"""A web database service for the tests, on 127.0.0.1.

    web_db_service.py PORT KEY DATABASE RECORD CANNED_DIR

Takes form posts "Fun=...&Param=..." at any path. Fun VqGetServerTime answers a time; Fun
VqGetDBData unscrambles Param with KEY (Base64, then XOR, cut at the first zero byte), reads the
parameter document (Param/Key/SQL/SQLType) and answers the rows of the SQL on DATABASE as
<Ret RowCount><Column><F N/>...</Column><Item .../>...</Ret>. Every request is appended to RECORD
as one JSON line (path, body, fun, param).

The first part of the path chooses a behaviour: /stall/ answers nothing for 30 s, /silent/ answers
every call with an empty body, /canned/NAME answers VqGetDBData with the file NAME of CANNED_DIR.
"""
import base64
import json
import sqlite3
import sys
import threading
import time
import urllib.parse
import xml.etree.ElementTree as ET
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from xml.sax.saxutils import quoteattr

PORT, KEY, DATABASE, RECORD, CANNED = sys.argv[1:6]
LOCK = threading.Lock()


def unscramble(text):
    data = bytearray(base64.b64decode(text))
    key = KEY.encode("ascii")
    for i in range(len(data)):
        data[i] ^= key[i % len(key)]
    return bytes(data).split(b"\0", 1)[0]


def rows_answer(sql):
    db = sqlite3.connect(DATABASE)
    try:
        cursor = db.execute(sql)
        if cursor.description is None:
            db.commit()
            return '<Ret RowCount="0"/>'
        names = [d[0] for d in cursor.description]
        rows = cursor.fetchall()
    finally:
        db.close()
    out = ['<?xml version="1.0" encoding="UTF-8"?>', '<Ret RowCount="%d"><Column>' % len(rows)]
    out += ["<F N=%s/>" % quoteattr(n) for n in names]
    out.append("</Column>")
    for row in rows:
        attrs = " ".join("%s=%s" % (n, quoteattr("" if v is None else str(v))) for n, v in zip(names, row))
        out.append("<Item %s/>" % attrs)
    out.append("</Ret>")
    return "".join(out)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, text):
        body = text.encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "text/xml; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode("ascii", "replace")
        form = urllib.parse.parse_qs(body, keep_blank_values=True)
        fun = form.get("Fun", [""])[0]
        param = form.get("Param", [""])[0]
        parts = self.path.strip("/").split("/")
        record = {"path": self.path, "body": body, "fun": fun, "param": ""}
        if fun == "VqGetDBData" and param:
            record["param"] = unscramble(param).decode("gbk", "replace")
        with LOCK, open(RECORD, "a", encoding="utf-8") as f:
            f.write(json.dumps(record, ensure_ascii=False) + "\n")

        mode = parts[0] if parts else ""
        if mode == "stall":
            time.sleep(30)
            return
        if mode == "silent":
            return self.answer("")
        if fun == "VqGetServerTime":
            return self.answer(time.strftime("%Y-%m-%d %H:%M:%S"))
        if fun != "VqGetDBData":
            return self.answer("")
        if mode == "canned":
            with open("%s/%s" % (CANNED, parts[1]), encoding="utf-8") as f:
                return self.answer(f.read())
        doc = ET.fromstring(record["param"])
        try:
            return self.answer(rows_answer(doc.findtext("SQL")))
        except sqlite3.Error as e:
            return self.answer("error: %s" % e)


server = ThreadingHTTPServer(("127.0.0.1", int(PORT)), Handler)
server.daemon_threads = True
server.serve_forever()
