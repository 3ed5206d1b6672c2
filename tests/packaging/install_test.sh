#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks it the way a user's desktop and shell meet it:
#   install_test.sh <build dir> <version> <desktop id> "<icon sizes>"
# The layout is exactly the expected one, the desktop entry and AppStream data validate, the icons
# have their sizes, nothing installed points back into the build tree, and the installed programs
# run from the prefix: --version from both, a few headless frames with a screenshot from the game.
set -euo pipefail
build="$1"
version="$2"
id="$3"
read -r -a sizes <<<"$4"
here="$(dirname "$0")"
source "$here/common.sh"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "cmake --install failed"; }

# A user's prefix gets the programs and what the desktop and man read from it; nothing of the
# system's integration (unit, /etc/default, lintian's overrides) unless asked for below.
expected="bin/vornaline
bin/vornaline-leaderboard
share/applications/$id.desktop
share/doc/vornaline-leaderboard/changelog.gz
share/doc/vornaline-leaderboard/copyright
share/doc/vornaline/changelog.gz
share/doc/vornaline/copyright"
for n in "${sizes[@]}"; do expected+=$'\n'"share/icons/hicolor/${n}x${n}/apps/$id.png"; done
expected+="
share/man/man6/vornaline.6.gz
share/man/man8/vornaline-leaderboard.8.gz
share/metainfo/$id.metainfo.xml"
same_files "install layout" "$(LC_ALL=C sort <<<"$expected")" "$(files_under "$prefix")"

# The desktop entry and the AppStream data, and the id they share with the icons.
desktop="$prefix/share/applications/$id.desktop"
metainfo="$prefix/share/metainfo/$id.metainfo.xml"
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry's Icon is not $id"
grep -qx "Exec=$prefix/bin/vornaline" "$desktop" || fail "the desktop entry does not start $prefix/bin/vornaline"
grep -qx "Categories=Game;LogicGame;" "$desktop" || fail "the desktop entry's categories are not Game;LogicGame;"
grep -q "<id>$id</id>" "$metainfo" || fail "the AppStream id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "the AppStream launchable is not $id.desktop"
for tag in '<description>' '<screenshot type="default">' '<image>' '<release version='; do
  grep -qF "$tag" "$metainfo" || fail "the AppStream data has no $tag"
done
newest="$(grep -oE '<release version="[^"]+"' "$metainfo" | head -n1 | cut -d'"' -f2)"
[ "$newest" = "$version" ] || fail "the newest AppStream release is $newest, the project is $version: add a release entry"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate refuses $desktop"
else
  echo "desktop-file-validate is not installed (desktop-file-utils): its check is skipped"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$metainfo" >"$tmp/appstream.log" 2>&1 || { cat "$tmp/appstream.log"; fail "appstreamcli refuses $metainfo"; }
else
  echo "appstreamcli is not installed (appstream): its check is skipped"
fi

for n in "${sizes[@]}"; do
  png="$prefix/share/icons/hicolor/${n}x${n}/apps/$id.png"
  size="$(png_size "$png")" || fail "$png is not a PNG"
  [ "$size" = "${n}x${n}" ] || fail "$png is $size, not ${n}x${n}"
  [ "$(png_colour_type "$png")" = 6 ] || fail "$png has no alpha channel"
done

for page in man6/vornaline.6.gz man8/vornaline-leaderboard.8.gz; do
  gzip -t "$prefix/share/man/$page" || fail "$page is not gzip data"
  zcat "$prefix/share/man/$page" | grep -q '^\.TH ' || fail "$page is not a man page"
done

# Asked for, the server's system files come under the prefix too, naming the binary and the
# environment file there.
cmake --install "$build" --prefix "$prefix" --component leaderboard-system >>"$tmp/install.log" ||
  { cat "$tmp/install.log"; fail "cmake --install --component leaderboard-system failed"; }
same_files "system files asked for" "$(LC_ALL=C sort <<<"$expected
etc/default/vornaline-leaderboard
lib/systemd/system/vornaline-leaderboard.service")" "$(files_under "$prefix")"
unit="$prefix/lib/systemd/system/vornaline-leaderboard.service"
grep -qx "ExecStart=$prefix/bin/vornaline-leaderboard \$VORNA_LEADERBOARD_OPTIONS" "$unit" || fail "the unit's ExecStart is not the installed binary"
grep -qx "EnvironmentFile=-$prefix/etc/default/vornaline-leaderboard" "$unit" || fail "the unit's EnvironmentFile is not the installed one"

# Nothing installed may look into the build tree: no run path there, no build path in the text files.
build_abs="$(cd "$build" && pwd -P)"
for program in vornaline vornaline-leaderboard; do
  if readelf -d "$prefix/bin/$program" | grep -E 'RPATH|RUNPATH' | grep -qF "$build_abs"; then
    fail "$program keeps a run path into the build tree"
  fi
done
if grep -rlF "$build_abs" "$prefix/share" "$prefix/lib" "$prefix/etc"; then
  fail "installed files name the build tree"
fi

# The installed programs, started from somewhere else than the build tree.
cd "$tmp"
out="$("$prefix/bin/vornaline" --version)" || fail "vornaline --version exits non-zero"
[ "$out" = "vornaline $version" ] || fail "vornaline --version prints '$out', not 'vornaline $version'"
out="$("$prefix/bin/vornaline-leaderboard" --version)" || fail "vornaline-leaderboard --version exits non-zero"
[ "$out" = "vornaline-leaderboard $version" ] || fail "vornaline-leaderboard --version prints '$out'"

SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$tmp/xdg" \
  "$prefix/bin/vornaline" --headless --frames 5 --size 270x480 --screenshot "$tmp/frame.png" >"$tmp/game.log" 2>&1 ||
  { tail -n 20 "$tmp/game.log"; fail "the installed game did not run 5 headless frames"; }
[ "$(png_size "$tmp/frame.png")" = 270x480 ] || fail "the installed game's screenshot is not 270x480"
if grep -q '^\[error\]' "$tmp/game.log"; then
  grep '^\[error\]' "$tmp/game.log"
  fail "the installed game logged errors"
fi

echo "installed layout, desktop data, icons, man pages and programs are in order under $prefix"
