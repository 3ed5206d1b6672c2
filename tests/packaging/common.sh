# Helpers shared by the install and package checks (sourced).

fail() {
  echo "FAIL: $*"
  exit 1
}

# Width and height of a PNG from its IHDR chunk, as "WxH"; fails on anything that is not a PNG.
png_size() {
  local bytes
  bytes=($(od -An -tu1 -N24 "$1"))
  [ "${#bytes[@]}" -eq 24 ] && [ "${bytes[1]}" -eq 80 ] && [ "${bytes[2]}" -eq 78 ] && [ "${bytes[3]}" -eq 71 ] ||
    return 1
  echo "$(((bytes[16] << 24) | (bytes[17] << 16) | (bytes[18] << 8) | bytes[19]))x$(((bytes[20] << 24) | (bytes[21] << 16) | (bytes[22] << 8) | bytes[23]))"
}

# The PNG colour type (6 is RGBA).
png_colour_type() {
  od -An -tu1 -j25 -N1 "$1" | tr -d ' '
}

# Regular files and links under a folder, relative to it, sorted.
files_under() {
  (cd "$1" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
}

# Compares two sorted lists and fails with the difference.
same_files() {
  local what="$1" expected="$2" actual="$3"
  if [ "$expected" != "$actual" ]; then
    echo "FAIL: $what: the files differ (< expected, > found):"
    diff <(echo "$expected") <(echo "$actual") || true
    exit 1
  fi
}
