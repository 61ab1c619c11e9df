#!/usr/bin/env python3
"""A loopback server that answers with raw bytes, for the Windows end-to-end set.

    raw_service.py ANSWERS_DIR LOG_FILE

Serves answers no well-behaved server gives (bodies cut short or longer than their
length, chunks cut or malformed) and plays a proxy that records what it is asked. It
listens on 127.0.0.1 on a free port and writes that port as the first line of standard
output. Each connection gets one answer: the first path segment of the request's target
names the file ANSWERS_DIR/SEGMENT.http, whose bytes are sent as they are before the
connection is closed; the target may be a path ("/SEGMENT/v3/...") or a whole URL, as a
proxy is asked ("http://host/SEGMENT/v3/..."). A target without such a file, and every
CONNECT, gets a 502 answer. The request line of every request is appended to LOG_FILE.
Ends on SIGTERM or SIGINT.
"""

import os
import signal
import socket
import sys
import threading
import urllib.parse

answers_dir, log_file = sys.argv[1], sys.argv[2]
log_lock = threading.Lock()
REFUSAL = b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"


def read_head(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        piece = conn.recv(65536)
        if not piece:
            break
        data += piece
    head, _, rest = data.partition(b"\r\n\r\n")
    # The body of a request is read and dropped, so that closing the connection after
    # the answer never resets it while the client is still sending.
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length" and value.strip().isdigit():
            length = int(value.strip())
    while len(rest) < length:
        piece = conn.recv(65536)
        if not piece:
            break
        rest += piece
    return head.split(b"\r\n", 1)[0].decode("latin-1")


def answer_for(request_line):
    parts = request_line.split(" ")
    if len(parts) != 3 or parts[0] == "CONNECT":
        return REFUSAL
    path = urllib.parse.urlsplit(parts[1]).path if "://" in parts[1] else parts[1]
    segment = path.lstrip("/").split("/", 1)[0]
    name = os.path.join(answers_dir, segment + ".http")
    if not segment or segment.startswith(".") or not os.path.isfile(name):
        return REFUSAL
    with open(name, "rb") as f:
        return f.read()


def serve(conn):
    with conn:
        try:
            request_line = read_head(conn)
            with log_lock, open(log_file, "a", encoding="latin-1") as log:
                log.write(request_line + "\n")
            conn.sendall(answer_for(request_line))
            conn.shutdown(socket.SHUT_WR)
            # Waits for the client to close, so that its unread request bytes never turn
            # the close into a reset.
            while conn.recv(65536):
                pass
        except OSError:
            pass


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)
    try:
        while True:
            conn, _ = listener.accept()
            threading.Thread(target=serve, args=(conn,), daemon=True).start()
    except KeyboardInterrupt:
        pass


main()
