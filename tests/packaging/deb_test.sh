#!/usr/bin/env bash
# Builds the Debian packages with CPack and checks what an operator and a player would install:
#   deb_test.sh <build dir> <version> <desktop id> "<icon sizes>" <source dir>
# Two packages with exactly the expected files, dependencies from dpkg-shlibdeps plus the game's
# fonts, the server's conffile and maintainer scripts, and a hardened unit systemd-analyze accepts.
# Exits 77 (skipped) when a tool it needs is not installed.
set -euo pipefail
build="$1"
version="$2"
id="$3"
read -r -a sizes <<<"$4"
source_dir="$5"
here="$(dirname "$0")"
source "$here/common.sh"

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
same_files "packages made" "$(printf '%s\n' "$(basename "$server_deb")" "$(basename "$game_deb")" | LC_ALL=C sort)" \
  "$(cd "$tmp/out" && ls -1 ./*.deb | sed 's|^\./||' | LC_ALL=C sort)"

field() { dpkg-deb -f "$1" "$2"; }
contents() {
  rm -rf "$tmp/x" && mkdir -p "$tmp/x" && dpkg-deb -x "$1" "$tmp/x" && files_under "$tmp/x"
}

# The game: the program and its desktop data, nothing of the server, the tests or the build tools.
[ "$(field "$game_deb" Package)" = vornaline ] || fail "the game package is not called vornaline"
[ "$(field "$game_deb" Version)" = "$version" ] || fail "the game package's version is not $version"
expected="usr/bin/vornaline
usr/share/applications/$id.desktop"
for n in "${sizes[@]}"; do expected+=$'\n'"usr/share/icons/hicolor/${n}x${n}/apps/$id.png"; done
expected+="
usr/share/man/man6/vornaline.6.gz
usr/share/metainfo/$id.metainfo.xml"
same_files "vornaline package" "$(LC_ALL=C sort <<<"$expected")" "$(contents "$game_deb")"
"$tmp/x/usr/bin/vornaline" --version | grep -qx "vornaline $version" || fail "the packaged game does not print its version"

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
usr/share/man/man8/vornaline-leaderboard.8.gz" "$(contents "$server_deb")"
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

echo "packages: $(basename "$game_deb") ($game_depends)"
echo "          $(basename "$server_deb") ($server_depends)"
