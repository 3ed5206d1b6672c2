#!/usr/bin/env bash
# Builds the Debian packages with CPack and checks what an operator and a player would install:
#   deb_test.sh <build dir> <version> <desktop id> "<icon sizes>" <source dir>
# Two packages with exactly the expected files (the game in /usr/games, stripped, its debug symbols
# in a -dbgsym package), dependencies from dpkg-shlibdeps plus the game's fonts, the server's
# conffile and maintainer scripts, a hardened unit systemd-analyze accepts, and the packaged game,
# started by its desktop entry's Exec line with only the user's settings file naming a server,
# committing a score to the packaged server on 127.0.0.1.
# Exits 77 (skipped) when a tool it needs is not installed.
set -euo pipefail
build="$1"
version="$2"
id="$3"
read -r -a sizes <<<"$4"
source_dir="$5"
here="$(dirname "$0")"
source "$here/common.sh"
source "$here/../lib/background.sh"

missing=()
for tool in cpack dpkg-deb dpkg-shlibdeps file systemd-analyze; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "SKIPPED: ${missing[*]} not installed (scripts/bootstrap test installs dpkg-dev, file and systemd)"
  exit 77
fi

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; fail "cpack -G DEB failed"; }

arch="$(dpkg --print-architecture)"
game_deb="$tmp/out/vornaline_${version}_${arch}.deb"
server_deb="$tmp/out/vornaline-leaderboard_${version}_${arch}.deb"
game_ddeb="$tmp/out/vornaline-dbgsym_${version}_${arch}.ddeb"
server_ddeb="$tmp/out/vornaline-leaderboard-dbgsym_${version}_${arch}.ddeb"
same_files "packages made" "$(printf '%s\n' "$(basename "$server_deb")" "$(basename "$game_deb")" \
  "$(basename "$server_ddeb")" "$(basename "$game_ddeb")" | LC_ALL=C sort)" \
  "$(cd "$tmp/out" && ls -1 ./*.deb ./*.ddeb | sed 's|^\./||' | LC_ALL=C sort)"

field() { dpkg-deb -f "$1" "$2"; }
contents() {
  rm -rf "$tmp/x" && mkdir -p "$tmp/x" && dpkg-deb -x "$1" "$tmp/x" && files_under "$tmp/x"
}

# The game: the program and its desktop data, nothing of the server, the tests or the build tools.
[ "$(field "$game_deb" Package)" = vornaline ] || fail "the game package is not called vornaline"
[ "$(field "$game_deb" Version)" = "$version" ] || fail "the game package's version is not $version"
expected="usr/games/vornaline
usr/share/applications/$id.desktop
usr/share/doc/vornaline/changelog.gz
usr/share/doc/vornaline/copyright"
for n in "${sizes[@]}"; do expected+=$'\n'"usr/share/icons/hicolor/${n}x${n}/apps/$id.png"; done
expected+="
usr/share/man/man6/vornaline.6.gz
usr/share/metainfo/$id.metainfo.xml"
same_files "vornaline package" "$(LC_ALL=C sort <<<"$expected")" "$(contents "$game_deb")"
"$tmp/x/usr/games/vornaline" --version | grep -qx "vornaline $version" || fail "the packaged game does not print its version"
[ "$(field "$game_deb" Section)" = games ] || fail "the game package is not in section games"
grep -qx "Exec=/usr/games/vornaline" "$tmp/x/usr/share/applications/$id.desktop" ||
  fail "the desktop entry does not start /usr/games/vornaline"
# Debian's changelog and machine-readable copyright, for the package and its version.
zcat "$tmp/x/usr/share/doc/vornaline/changelog.gz" | head -n1 | grep -q "^vornaline ($version) " ||
  fail "the changelog's newest entry is not vornaline ($version)"
head -n1 "$tmp/x/usr/share/doc/vornaline/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
cp -a "$tmp/x" "$tmp/game-root"

game_depends="$(field "$game_deb" Depends)"
# What shlibdeps found: the game links SDL2 and SDL_ttf.
# SDL_mixer, libcurl and SDL_image are opened at run time and named by hand.
for dep in libsdl2-2.0-0 libsdl2-ttf-2.0-0 libsdl2-mixer-2.0-0 libcurl4 libsdl2-image-2.0-0 libc6; do
  grep -qE "(^|, )$dep( |,|$)" <<<"$game_depends" || fail "the game package does not depend on $dep: $game_depends"
done
# The fonts the game is built and tested with, exactly as scripts/bootstrap play installs them.
fonts="$("$source_dir/scripts/bootstrap" --print play | grep '^fonts-')"
[ -n "$fonts" ] || fail "scripts/bootstrap play installs no fonts"
while read -r font; do
  grep -qE "(^|, )$font( |,|$)" <<<"$game_depends" || fail "the game package does not depend on $font: $game_depends"
done <<<"$fonts"

# The server: its program, man page, unit and environment file.
[ "$(field "$server_deb" Package)" = vornaline-leaderboard ] || fail "the server package is not vornaline-leaderboard"
same_files "vornaline-leaderboard package" "etc/default/vornaline-leaderboard
usr/bin/vornaline-leaderboard
usr/lib/systemd/system/vornaline-leaderboard.service
usr/share/doc/vornaline-leaderboard/changelog.gz
usr/share/doc/vornaline-leaderboard/copyright
usr/share/lintian/overrides/vornaline-leaderboard
usr/share/man/man8/vornaline-leaderboard.8.gz" "$(contents "$server_deb")"
[ "$(field "$server_deb" Section)" = net ] || fail "the server package is not in section net"
cp -a "$tmp/x" "$tmp/server-root"
server_depends="$(field "$server_deb" Depends)"
for dep in libsqlite3-0 libpq5 libc6; do
  grep -qE "(^|, )$dep( |,|$)" <<<"$server_depends" || fail "the server package does not depend on $dep: $server_depends"
done
if grep -qE 'libsdl2|fonts-' <<<"$server_depends"; then fail "the server package pulls in the game's libraries: $server_depends"; fi
[ "$(stat -c %a "$tmp/x/etc/default/vornaline-leaderboard")" = 600 ] || fail "/etc/default/vornaline-leaderboard is not readable by root only"

mkdir -p "$tmp/control"
dpkg-deb -e "$server_deb" "$tmp/control"
[ "$(cat "$tmp/control/conffiles")" = /etc/default/vornaline-leaderboard ] || fail "the environment file is not a conffile"
for script in postinst prerm postrm; do
  [ -x "$tmp/control/$script" ] || fail "$script is missing or not executable"
  sh -n "$tmp/control/$script" || fail "$script is not valid sh"
done
# systemd is reached through debhelper's helpers; systemctl only for daemon-reload.
if grep -hvE '^[[:space:]]*#' "$tmp/control/postinst" "$tmp/control/prerm" "$tmp/control/postrm" |
  grep -E '(^|[;&|[:space:]])systemctl ' | grep -v 'systemctl --system daemon-reload'; then
  fail "a maintainer script calls systemctl for more than daemon-reload"
fi
grep -q "deb-systemd-helper update-state 'vornaline-leaderboard.service'" "$tmp/control/postinst" ||
  fail "postinst does not register the unit with deb-systemd-helper"
grep -q "deb-systemd-invoke stop 'vornaline-leaderboard.service'" "$tmp/control/prerm" ||
  fail "prerm does not stop the service"

# Stripped programs; their symbols in the -dbgsym packages, under the programs' build ids.
for pair in "$game_deb:$game_ddeb:usr/games/vornaline" "$server_deb:$server_ddeb:usr/bin/vornaline-leaderboard"; do
  IFS=: read -r deb ddeb program <<<"$pair"
  rm -rf "$tmp/p" "$tmp/d" && mkdir -p "$tmp/p" "$tmp/d"
  dpkg-deb -x "$deb" "$tmp/p" && dpkg-deb -x "$ddeb" "$tmp/d"
  file -b "$tmp/p/$program" | grep -q ', stripped' || fail "$program is not stripped"
  build_id="$(readelf -n "$tmp/p/$program" | sed -nE 's/.*Build ID: ([0-9a-f]+).*/\1/p')"
  [ -n "$build_id" ] || fail "$program has no build id"
  debug="$tmp/d/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug"
  [ -f "$debug" ] || fail "$(basename "$ddeb") has no $debug"
  readelf -S "$debug" 2>/dev/null | grep -q '\.symtab' || fail "$debug holds no symbols"
  [ "$(dpkg-deb -f "$ddeb" Depends)" = "$(dpkg-deb -f "$deb" Package) (= $version)" ] ||
    fail "$(basename "$ddeb") does not depend on its package at $version"
  (cd "$tmp/d" && dpkg-deb -I "$ddeb" md5sums | md5sum -c --quiet) || fail "$(basename "$ddeb")'s md5sums do not match"
done

# The unit: hardened as promised, and accepted by systemd-analyze against the package's own files
# (on top of the host's units, which it needs for the targets it orders itself after).
unit="$tmp/x/usr/lib/systemd/system/vornaline-leaderboard.service"
for line in 'ExecStart=/usr/bin/vornaline-leaderboard $VORNA_LEADERBOARD_OPTIONS' \
  'EnvironmentFile=-/etc/default/vornaline-leaderboard' 'DynamicUser=yes' 'StateDirectory=vornaline-leaderboard' \
  'ProtectSystem=strict' 'NoNewPrivileges=yes' 'ProtectHome=yes' 'CapabilityBoundingSet=' 'WantedBy=multi-user.target'; do
  grep -qxF -- "$line" "$unit" || fail "the unit lacks '$line'"
done
root="$tmp/root"
mkdir -p "$root/usr/lib/systemd"
[ -d /usr/lib/systemd/system ] && cp -a /usr/lib/systemd/system "$root/usr/lib/systemd/"
dpkg-deb -x "$server_deb" "$root"
MANPATH="$root/usr/share/man" SYSTEMD_LOG_LEVEL=notice \
  systemd-analyze verify --root="$root" /usr/lib/systemd/system/vornaline-leaderboard.service ||
  fail "systemd-analyze verify refuses the unit"

# The packaged game as the menu starts it: the desktop entry's Exec line (with the package's root
# for /), told nothing but what the user's settings file says, commits a new best score to the
# packaged server on a free port of 127.0.0.1. The script only plays and types the nickname.
start_logged "$tmp/server.log" "$tmp/server-root/usr/bin/vornaline-leaderboard" --listen 127.0.0.1:0 \
  --db "sqlite:$tmp/scores.sqlite"
server_pid=$started_pid
trap 'kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null; rm -rf "$tmp"' EXIT
port="$(port_in "$tmp/server.log" 's/.*listening on [0-9.]+:([0-9]+).*/\1/p' "$server_pid")"
[ -n "$port" ] || { cat "$tmp/server.log"; fail "the packaged server did not start"; }
mkdir -p "$tmp/config/vornaline"
printf '# where my scores go\nleaderboard_url = "http://127.0.0.1:%s"\n' "$port" >"$tmp/config/vornaline/vornaline.conf"
cat >"$tmp/commit.script" <<'SCRIPT'
click Canvas/Panel_Start/Button_Start
wait 20
autoplay-until-game-over
wait 40
click Canvas/Panel_Input_Nickname/InputField_Nickname
type Packaged
click Canvas/Panel_Input_Nickname/Button_OK
wait-seconds 1
quit
SCRIPT
exec_line="$(sed -n 's/^Exec=//p' "$tmp/game-root/usr/share/applications/$id.desktop")"
read -r -a command <<<"$exec_line"
command[0]="$tmp/game-root${command[0]}"
env -u VORNA_LEADERBOARD_URL XDG_CONFIG_HOME="$tmp/config" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  "${command[@]}" --headless --seed 7 --data-dir "$tmp/data" --script "$tmp/commit.script" >"$tmp/game.log" 2>&1 ||
  { tail -n 20 "$tmp/game.log"; fail "the packaged game's run failed"; }
score="$(sed -nE 's/^autoplay: game 1 ended with score ([0-9]+)$/\1/p' "$tmp/game.log")"
[ -n "$score" ] || { tail -n 20 "$tmp/game.log"; fail "the packaged game played no game"; }
grep -q 'POST /CommitRecord 200' "$tmp/server.log" || { cat "$tmp/server.log"; fail "the packaged server saw no commit"; }
ranked="$(curl -sS --data 'gameType=Vornaline&deviceID=someone-else&rankType=Total&queryStartIndex=1&queryCount=10' \
  "http://127.0.0.1:$port/QueryRecord")"
grep -q '"Packaged"' <<<"$ranked" && grep -q "$score" <<<"$ranked" ||
  fail "the server's ranking does not hold the packaged game's score $score: $ranked"

echo "packages: $(basename "$game_deb") ($game_depends)"
echo "          $(basename "$server_deb") ($server_depends)"
echo "the packaged game, from its desktop entry and its settings file, committed $score to the packaged server"
