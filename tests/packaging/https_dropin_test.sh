#!/usr/bin/env bash
# The https drop-in docs/server.md gives for the packaged unit, as written: systemd-analyze accepts the
# unit with it without a word, it hands the key over with LoadCredential= and lets the capability for
# port 443 through both settings, and the variables it sets start the server on https with the
# credentials where %d puts them.
#   https_dropin_test.sh <vornaline-leaderboard> <unit template> <docs/server.md> <man page>
set -euo pipefail
server="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
source "$(dirname "$0")/../lib/background.sh"
template="$2"
doc="$3"
page="$4"
fail() {
  echo "FAIL: $*"
  exit 1
}
for tool in systemd-analyze openssl curl; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done

tmp="$(mktemp -d)"
spid=""
cleanup() {
  [ -n "$spid" ] && kill "$spid" 2>/dev/null && wait "$spid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# The fenced block whose first line names the drop-in's file.
dropin_path=/etc/systemd/system/vornaline-leaderboard.service.d/https.conf
dropin="$(awk -v first="# $dropin_path" '
  $0 == first { inside = 1; next }
  inside && /^```/ { exit }
  inside { print }' "$doc")"
[ -n "$dropin" ] || fail "$doc shows no $dropin_path"
for line in 'CapabilityBoundingSet=CAP_NET_BIND_SERVICE' 'AmbientCapabilities=CAP_NET_BIND_SERVICE'; do
  grep -qxF -- "$line" <<<"$dropin" || fail "the drop-in lacks '$line'"
done
[ "$(grep -c '^LoadCredential=tls-' <<<"$dropin")" -eq 2 ] || fail "the drop-in does not load both TLS files"

root="$tmp/root"
mkdir -p "$root/usr/lib/systemd" "$root/usr/bin" "$root/usr/share/man/man8" "$root${dropin_path%/*}"
[ -d /usr/lib/systemd/system ] && cp -a /usr/lib/systemd/system "$root/usr/lib/systemd/"
mkdir -p "$root/usr/lib/systemd/system"
sed -e 's#@VORNA_ENV_FILE@#/etc/default/vornaline-leaderboard#' \
  -e 's#@VORNA_SERVER_BINARY@#/usr/bin/vornaline-leaderboard#' "$template" \
  >"$root/usr/lib/systemd/system/vornaline-leaderboard.service"
cp "$server" "$root/usr/bin/vornaline-leaderboard"
cp "$page" "$root/usr/share/man/man8/"
printf '%s\n' "$dropin" >"$root$dropin_path"
# The credentials' sources, where the drop-in says they are.
while IFS=: read -r _ source; do
  mkdir -p "$root${source%/*}"
  : >"$root$source"
done < <(sed -n 's/^LoadCredential=//p' <<<"$dropin")

said="$(MANPATH="$root/usr/share/man" SYSTEMD_LOG_LEVEL=notice \
  systemd-analyze verify --root="$root" /usr/lib/systemd/system/vornaline-leaderboard.service 2>&1)" ||
  fail "systemd-analyze verify refuses the unit with the drop-in: $said"
[ -z "$said" ] || fail "systemd-analyze verify has something to say about the unit with the drop-in: $said"

# What the service would see: the credentials in %d under the names the drop-in gives them.
creds="$tmp/credentials"
mkdir "$creds"
openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=localhost -days 2 -keyout "$tmp/key.pem" -out "$tmp/cert.pem" \
  >/dev/null 2>&1
while IFS=: read -r name _; do
  case "$name" in
  tls-cert) cp "$tmp/cert.pem" "$creds/$name" ;;
  tls-key) cp "$tmp/key.pem" "$creds/$name" ;;
  *) fail "the drop-in loads an unknown credential $name" ;;
  esac
done < <(sed -n 's/^LoadCredential=//p' <<<"$dropin")
environment="$(sed -n 's/^Environment=//p' <<<"$dropin")"
[ -n "$environment" ] || fail "the drop-in sets no environment"
mkdir "$tmp/work"
cd "$tmp/work"
# Port 443 is the unit's business (its capability); here the same variables on a free port.
start_logged "$tmp/server.log" env ${environment//%d/$creds} VORNA_LB_LISTEN=127.0.0.1:0 "$server" --db sqlite:board.db
spid=$started_pid
port="$(port_in "$tmp/server.log" 's/.*listening on [0-9.]+:([0-9]+) \(https\).*/\1/p' "$spid")"
[ -n "$port" ] || { cat "$tmp/server.log"; fail "the server did not start on https with the drop-in's variables"; }
health="$(curl -s --cacert "$tmp/cert.pem" "https://localhost:$port/health")"
[ "$health" = '{"Result":"OK","Index":"ready"}' ] || fail "/health over https answered '$health'"
echo "the https drop-in of $doc is accepted and serves https"
