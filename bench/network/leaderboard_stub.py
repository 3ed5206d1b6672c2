#!/usr/bin/env python3
"""A leaderboard stand-in on 127.0.0.1 for the CPU measurement.

usage: leaderboard_stub.py silent|answer PORTFILE
silent: accepts connections, reads the request and never answers.
answer: answers every request at once with an empty ranking.
The chosen port is written to PORTFILE.
"""
import socket
import sys
import threading

mode, port_file = sys.argv[1], sys.argv[2]
listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(16)
with open(port_file, "w") as f:
    f.write(str(listener.getsockname()[1]))
held = []


def serve(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return
        data += chunk
    if mode == "silent":
        held.append(conn)  # open, and silent, for as long as the stub runs
        return
    body = b'{"RankInfoList":[]}'
    conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n"
                 b"Connection: close\r\n\r\n%s" % (len(body), body))
    conn.close()


while True:
    c, _ = listener.accept()
    threading.Thread(target=serve, args=(c,), daemon=True).start()
