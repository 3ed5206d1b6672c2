#!/usr/bin/env bash
# A headless run is a pure function of its script, its seed and the server's replies: ten runs of
# one script against one local leaderboard give byte-identical logs, the 100 rank rows in each, and
# so do runs through a relay that holds every exchange for longer than the script waits.
#   headless_determinism.sh <vornaline> <vornaline-leaderboard>
set -euo pipefail
source "$(dirname "$0")/../lib/background.sh"
game="$1"
server="$2"
tmp="$(mktemp -d)"
pids=()
cleanup() {
  local code=$?
  set +e
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
  rm -rf "$tmp"
  exit "$code"
}
trap cleanup EXIT

start_logged "$tmp/server.log" "$server" --listen 127.0.0.1:0 --db "sqlite:$tmp/leaderboard.sqlite" --rate-limit 0
pids+=("$started_pid")
port="$(port_in "$tmp/server.log" 's/.*listening on [0-9.]+:([0-9]+).*/\1/p' "$started_pid")"
[ -n "$port" ] || { echo "the server did not start:"; cat "$tmp/server.log"; exit 1; }

# 120 players, more than the panel shows.
for i in $(seq 1 120); do
  curl -sf -o /dev/null --data "gameType=Vornaline&deviceID=seed-$i&playerName=P$i&playerScore=$((1000 + i * 7))" \
    "http://127.0.0.1:$port/CommitRecord" || { echo "commit $i failed"; cat "$tmp/server.log"; exit 1; }
done

# Holds each exchange 1.5 s before passing it on: far longer than the script's wait in wall time.
cat >"$tmp/relay.py" <<'PY'
import socket, sys, threading, time
upstream = int(sys.argv[1])
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(16)
print("relay on", listener.getsockname()[1], flush=True)
def pipe(src, dst):
    try:
        while True:
            data = src.recv(65536)
            if not data:
                break
            dst.sendall(data)
    except OSError:
        pass
    finally:
        try:
            dst.shutdown(socket.SHUT_WR)
        except OSError:
            pass
def serve(client):
    time.sleep(1.5)
    up = socket.create_connection(("127.0.0.1", upstream))
    threading.Thread(target=pipe, args=(up, client), daemon=True).start()
    pipe(client, up)
while True:
    conn, _ = listener.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
PY
start_logged "$tmp/relay.log" python3 "$tmp/relay.py" "$port"
pids+=("$started_pid")
slow="$(port_in "$tmp/relay.log" 's/^relay on ([0-9]+)$/\1/p' "$started_pid")"
[ -n "$slow" ] || { echo "the relay did not start:"; cat "$tmp/relay.log"; exit 1; }

cat >"$tmp/script.txt" <<'SCRIPT'
click Canvas/Panel_Start/Button_Rank
wait-seconds 1
dump-tree
quit
SCRIPT

run() {  # <port> <log>
  rm -rf "$tmp/data"
  "$game" --headless --seed 7 --data-dir "$tmp/data" --leaderboard-url "http://127.0.0.1:$1" \
    --script "$tmp/script.txt" >"$2" 2>&1 || { echo "the game run failed:"; tail -n 30 "$2"; exit 1; }
  grep -qF 'Text_Object_99/Text_Nickname = "P21"' "$2" ||
    { echo "no hundredth row in $2:"; grep -E 'Text_Object_|Text_Empty|UIPanelRank' "$2" | head; exit 1; }
  if grep -q 'Text_Object_100/' "$2"; then echo "more than 100 rows in $2"; exit 1; fi
}

for i in $(seq 1 10); do
  run "$port" "$tmp/direct-$i.log"
  cmp -s "$tmp/direct-1.log" "$tmp/direct-$i.log" ||
    { echo "run $i differs from run 1:"; diff "$tmp/direct-1.log" "$tmp/direct-$i.log" | head -20; exit 1; }
done
for i in 1 2; do
  run "$slow" "$tmp/slow-$i.log"
  # The same replies, late: the same log but for the address it was sent to.
  sed "s/127.0.0.1:$slow/127.0.0.1:$port/g" "$tmp/slow-$i.log" >"$tmp/slow-$i.same"
  cmp -s "$tmp/direct-1.log" "$tmp/slow-$i.same" ||
    { echo "the run through the slow relay differs:"; diff "$tmp/direct-1.log" "$tmp/slow-$i.same" | head -20; exit 1; }
done
echo "determinism: 10 direct runs and 2 through a 1.5 s relay gave one log of $(wc -l <"$tmp/direct-1.log") lines, 100 rows each"
