#!/usr/bin/env bash
# The log check agrees with a real bot log and catches each kind of lie planted in a copy of it: a
# final score, a refused drop reported as accepted, and a game ended with a shape that fits.
#   logcheck_test.sh <vornaline> <vorna_logcheck>
set -euo pipefail
game="$1"
check="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

"$game" --headless --autoplay 2 --seed 3 --log-level debug --data-dir "$tmp/data" --leaderboard-url http://127.0.0.1:1 >"$tmp/game.log" 2>&1
"$check" "$tmp/game.log" || { echo "the log check refused a real log"; exit 1; }

plant() {  # plant <what> <sed program>
  sed -E "$2" "$tmp/game.log" >"$tmp/planted.log"
  cmp -s "$tmp/game.log" "$tmp/planted.log" && { echo "planting $1 changed nothing"; exit 1; }
  if "$check" "$tmp/planted.log" >/dev/null 2>&1; then echo "the log check missed $1"; exit 1; fi
}
plant "a wrong final score" '0,/ended with score/s/ended with score ([0-9]+)/ended with score 1\1/'
plant "a refused drop reported as accepted" '0,/canSetShape2LogicPos:True/s/canSetShape2LogicPos:True/canSetShape2LogicPos:False/'
# Deleting the last drop of game 1 leaves its shape waiting where (the game found) it fitted.
last=$(grep -n 'canSetShape2LogicPos:True' "$tmp/game.log" | awk -F: -v end="$(grep -n 'game 1 ended' "$tmp/game.log" | cut -d: -f1)" '$1 < end {n=$1} END {print n}')
plant "a game ended while a shape fits" "${last}d"
echo "logcheck: agrees with the real log and catches the three planted faults"
