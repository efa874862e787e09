#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Builds subdec and decodes every bundled example into out/demo/<example>/,
# with out/demo/index.html linking each one's review page.
# Usage: bash scripts/demo.sh   (installs missing Debian packages when run as root)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

# Only what the demo needs; scripts/deps.sh installs the full test set.
need=(build-essential cmake ninja-build pkg-config libgtest-dev ffmpeg libavformat-dev
  libavcodec-dev libavutil-dev libpng-dev nlohmann-json3-dev)
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "demo: missing packages: ${missing[*]} (run as root, or apt-get install them)" >&2
    exit 1
  fi
  echo "demo: installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

mkdir -p build  # a fresh clone has none
log=build/demo.log
cmake -S "$top" -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUBDEC_TESTS=OFF \
  -DSUBDEC_BENCH=OFF >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
cmake --build build/demo --target subdec_tool >>"$log" 2>&1 || { cat "$log" >&2; exit 1; }
rm -f "$log"
tool=build/demo/tools/subdec/subdec

out=out/demo
mkdir -p "$out"
page="$out/.index.html.part"
{
  echo '<!DOCTYPE html><html><head><meta charset="utf-8"><title>subdec demo</title>'
  echo '<style>body{font-family:sans-serif;background:#222;color:#ddd}a{color:#9cf}</style>'
  echo '</head><body><h1>subdec: the bundled examples</h1><ul>'
} >"$page"
status=0
while IFS= read -r file; do
  rel=${file#examples/}
  streams=$("$tool" info --quiet "$file" 2>/dev/null | grep -c '^  stream ' || true)
  [ "$streams" -gt 0 ] || streams=1
  for ((n = 0; n < streams; n++)); do
    name=$(echo "$rel" | tr '/.' '--')
    label=$rel
    if [ "$streams" -gt 1 ]; then name="$name-stream$n"; label="$rel, stream $n"; fi
    if "$tool" decode "$file" --stream "$n" -o "$out/$name" --quiet; then
      count=$(grep -c '"number"' "$out/$name/events.json" || true)
      echo "<li><a href=\"$name/index.html\">$label</a> ($count events)</li>" >>"$page"
      printf '  %-44s -> %s/%s/index.html\n' "$label" "$out" "$name"
    else
      echo "<li>$label: failed</li>" >>"$page"
      status=1
    fi
  done
done < <(find examples -type f \( -name '*.idx' -o -name '*.sup' -o -name '*.ts' -o -name '*.mks' \
  -o -name '*.mkv' -o -name '*.ass' -o -name '*.ssa' -o -name '*.m2ts' \) | sort)
echo '</ul></body></html>' >>"$page"
mv "$page" "$out/index.html"
echo "open $top/$out/index.html"
exit $status
