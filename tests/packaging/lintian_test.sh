#!/usr/bin/env bash
# Holds the Debian packages to lintian's pedantic reading:
#   lintian_test.sh <build dir>
# Builds them with CPack and runs lintian on the game, the server and their -dbgsym packages; any
# error or warning fails the test (an override needs its reason in the package's overrides file).
# The informational and pedantic tags are printed, not counted. Exits 77 (skipped) without lintian.
set -euo pipefail
build="$1"
here="$(dirname "$0")"
source "$here/common.sh"

missing=()
for tool in cpack dpkg-deb dpkg-shlibdeps file lintian; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "SKIPPED: ${missing[*]} not installed (scripts/bootstrap package installs lintian, dpkg-dev and file)"
  exit 77
fi

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log"; fail "cpack -G DEB failed"; }
# lintian reads a package by its name's ending; a .ddeb is a .deb by another name.
for ddeb in "$tmp/out"/*.ddeb; do cp "$ddeb" "${ddeb%.ddeb}.deb"; done
packages=("$tmp/out"/*.deb)
[ ${#packages[@]} -eq 4 ] || fail "expected 4 packages (game, server and their -dbgsym), found ${#packages[@]}"

# --display-info and --pedantic show every tag; -E adds the experimental ones. lintian's own exit status
# is not used: what counts is the tags' severity, read from its lines.
lintian --display-info --pedantic -E --no-tag-display-limit "${packages[@]}" >"$tmp/lintian.log" 2>&1 || true
if grep -qE '^(internal error|error:)' "$tmp/lintian.log"; then
  cat "$tmp/lintian.log"
  fail "lintian did not run to its end"
fi
tags="$(grep -E '^[EWIPX]: ' "$tmp/lintian.log" | LC_ALL=C sort -u || true)"
echo "lintian $(lintian --version | awk '{print $2}') on ${#packages[@]} packages:"
[ -z "$tags" ] && echo "  no tags" || sed 's/^/  /' <<<"$tags"
errors="$(grep -c '^E: ' <<<"$tags" || true)"
warnings="$(grep -c '^W: ' <<<"$tags" || true)"
echo "errors: $errors, warnings: $warnings"
[ "$errors" -eq 0 ] && [ "$warnings" -eq 0 ] || fail "lintian reports $errors errors and $warnings warnings"
