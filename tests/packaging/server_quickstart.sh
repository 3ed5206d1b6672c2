#!/usr/bin/env bash
# Runs the quick start of docs/server.md as written, in an empty temporary folder, so the document
# cannot drift from the server:
#   server_quickstart.sh <vornaline-leaderboard> <docs/server.md>
# The "server" block's commands run in order, its last one (the server) in the background; each
# "$ command" of the "client" block must print exactly the lines the document shows under it, and so
# must those of the "backup" block. Then the server is stopped, the "restore" block's commands run, the
# server starts again as before and the "restored" block is checked. The only change is the port: the
# server listens on a free one (port 0) instead of 8088.
set -euo pipefail
server="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
doc="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
source "$(dirname "$0")/../lib/background.sh"
fail() {
  echo "FAIL: $*"
  exit 1
}

# The fenced block after a "<!-- quick-start: NAME -->" line.
block() {
  awk -v name="$1" '
    $0 == "<!-- quick-start: " name " -->" { marked = 1; next }
    marked && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$doc"
}
server_lines="$(block server)"
[ -n "$server_lines" ] || fail "$doc has no quick-start server block"
for name in client backup restored; do
  grep -q '^\$ ' <<<"$(block "$name")" || fail "$doc has no quick-start $name block with \$ commands"
done
restore_lines="$(block restore)"
[ -n "$restore_lines" ] || fail "$doc has no quick-start restore block"

tmp="$(mktemp -d)"
spid=""
cleanup() {
  [ -n "$spid" ] && kill "$spid" 2>/dev/null && wait "$spid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
mkdir "$tmp/work"
cd "$tmp/work"
# The program under test, under the name the document uses.
mkdir "$tmp/bin"
ln -s "$server" "$tmp/bin/vornaline-leaderboard"
export PATH="$tmp/bin:$PATH"

mapfile -t commands <<<"$server_lines"
last=$((${#commands[@]} - 1))
for ((i = 0; i < last; ++i)); do
  bash -euo pipefail -c "${commands[$i]}" || fail "'${commands[$i]}' failed"
done
start="${commands[$last]}"
grep -qF '127.0.0.1:8088' <<<"$start" || fail "the server command does not listen on 127.0.0.1:8088"
port=""
start_server() {
  start_logged "$tmp/server.log" bash -c "exec ${start//127.0.0.1:8088/127.0.0.1:0}"
  spid=$started_pid
  port="$(port_in "$tmp/server.log" 's/.*listening on [0-9.]+:([0-9]+).*/\1/p' "$spid")"
  [ -n "$port" ] || { cat "$tmp/server.log"; fail "'$start' did not start listening"; }
}
# Ctrl-C stops it cleanly.
stop_server() {
  kill -INT "$spid"
  local status=0
  wait "$spid" || status=$?
  spid=""
  [ "$status" -eq 0 ] || { cat "$tmp/server.log"; fail "the server exited with $status on SIGINT"; }
}

# Each "$ command" with the lines under it as its expected output.
run_client() {
  local command="$1" expected="$2" actual
  [ -n "$command" ] || fail "a client block without a \$ command"
  actual="$(bash -euo pipefail -c "${command//127.0.0.1:8088/127.0.0.1:$port}")" || fail "'$command' failed"
  [ "$actual" = "$expected" ] || fail "'$command' printed
$actual
but the document shows
$expected"
  echo "ok: ${command:0:70}..."
}
run_client_block() {
  local command="" expected="" line
  while IFS= read -r line; do
    if [[ "$line" == '$ '* ]]; then
      [ -n "$command" ] && run_client "$command" "$expected"
      command="${line#\$ }"
      expected=""
    else
      expected+="${expected:+$'\n'}$line"
    fi
  done <<<"$(block "$1")"
  run_client "$command" "$expected"
}

start_server
run_client_block client
run_client_block backup
stop_server
# The scores are in the file the document named.
db="$(grep -oE 'sqlite:[^ ]+' <<<"$start" | head -n1)"
[ -s "${db#sqlite:}" ] || fail "the database ${db#sqlite:} was not written"

mapfile -t commands <<<"$restore_lines"
for command in "${commands[@]}"; do
  bash -euo pipefail -c "$command" || fail "'$command' failed"
done
start_server
run_client_block restored
stop_server
echo "the quick start of $doc works as written"
