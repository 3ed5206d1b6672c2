#!/usr/bin/env bash
# The game and the leaderboard server together: a real server on 127.0.0.1, the real game binary
# driven by a script through a whole game, a new best score committed under a CJK nickname, and the
# rank panel's rows built from the server's reply.
#   leaderboard_e2e.sh <vornaline> <vornaline-leaderboard>
set -euo pipefail
source "$(dirname "$0")/../lib/background.sh"
game="$1"
server="$2"
tmp="$(mktemp -d)"
spid=""
cleanup() {
  [ -n "$spid" ] && kill "$spid" 2>/dev/null && wait "$spid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

start_logged "$tmp/server.log" "$server" --listen 127.0.0.1:0 --db "sqlite:$tmp/leaderboard.sqlite"
spid=$started_pid
port="$(port_in "$tmp/server.log" 's/.*listening on [0-9.]+:([0-9]+).*/\1/p' "$spid")"
[ -n "$port" ] || { echo "the server did not start:"; cat "$tmp/server.log"; exit 1; }

cat >"$tmp/script.txt" <<'SCRIPT'
click Canvas/Panel_Start/Button_Start
wait 20
autoplay-until-game-over
wait 40
click Canvas/Panel_Input_Nickname/InputField_Nickname
type 玩家一号
click Canvas/Panel_Input_Nickname/Button_OK
wait-seconds 1
click Canvas/Panel_Result/Button_Rank
wait-seconds 1
dump-tree
SCRIPT

"$game" --headless --seed 7 --data-dir "$tmp/data" --leaderboard-url "http://127.0.0.1:$port" \
  --script "$tmp/script.txt" >"$tmp/game.log" 2>&1 || { echo "the game run failed:"; tail -n 30 "$tmp/game.log"; exit 1; }

score="$(sed -nE 's/^autoplay: game 1 ended with score ([0-9]+)$/\1/p' "$tmp/game.log")"
[ -n "$score" ] || { echo "no game was played"; tail -n 30 "$tmp/game.log"; exit 1; }
expect() {
  grep -qF "$1" "$tmp/game.log" || { echo "missing in the rank panel: $1"; grep 'Text_Object_' "$tmp/game.log" | head; exit 1; }
}
expect 'Text_Object_0/Text_Rank = "1"'
expect 'Text_Object_0/Text_Nickname = "玩家一号"'
expect "Text_Object_0/Text_Score = \"$score\""
if grep -q 'Text_Object_1/' "$tmp/game.log"; then echo "one entry expected, the panel shows more"; exit 1; fi
grep -q 'POST /CommitRecord 200' "$tmp/server.log" || { echo "the server saw no commit:"; cat "$tmp/server.log"; exit 1; }
echo "e2e: score $score committed as 玩家一号 and shown at rank 1"
