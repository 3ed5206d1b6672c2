#!/usr/bin/env bash
# scripts/play as a player starts it, with the game headless on this build: the data folder it
# makes (or finds open to others) ends up 0700, the scores database, its log and the game's
# preferences 0600, as the game keeps its own files. (A display is named so the game starts
# straight, not under xvfb-run; SDL then opens libdbus, whose allocations LeakSanitizer reports.)
#   play_test.sh <source dir> <build dir>
set -euo pipefail
source_dir="$1"
build="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
data="$tmp/xdg/Vornaline/Vornaline"
for start in fresh left-open; do
  rm -rf "$tmp/xdg"
  if [ "$start" = left-open ]; then
    # What an older scripts/play left: a world-readable folder and database.
    mkdir -p "$data" && chmod 0755 "$data"
    : >"$data/leaderboard.sqlite" && chmod 0644 "$data/leaderboard.sqlite"
  fi
  (cd "$source_dir" && VORNA_NATIVE_BUILD="$build" VORNA_LEADERBOARD_PORT="$port" XDG_DATA_HOME="$tmp/xdg" \
    DISPLAY=:0 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    scripts/play --headless --autoplay 1 --seed 3 >"$tmp/play.log" 2>&1) ||
    { tail -n 20 "$tmp/play.log"; echo "FAIL ($start): scripts/play failed"; exit 1; }
  grep -q '^autoplay: game 1 ended with score ' "$tmp/play.log" || { tail -n 20 "$tmp/play.log"; echo "FAIL ($start): no game played"; exit 1; }
  for want in "700 $data" "600 $data/leaderboard.sqlite" "600 $data/leaderboard.log" "600 $data/prefs.json"; do
    read -r mode path <<<"$want"
    [ -e "$path" ] || { echo "FAIL ($start): $path is missing"; ls -la "$data"; exit 1; }
    [ "$(stat -c %a "$path")" = "$mode" ] || { echo "FAIL ($start): $path is $(stat -c %a "$path"), not $mode"; exit 1; }
  done
done
echo "scripts/play keeps the data folder 0700 and the database, log and preferences 0600"
