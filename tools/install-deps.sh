#!/usr/bin/env bash
# Installs the Debian packages of tools/deps.txt that are missing; does nothing
# (and needs no network) when all are there. Runs apt as root, or through sudo.
set -euo pipefail
cd "$(dirname "$0")"

missing=()
while read -r pkg; do
  [ -n "$pkg" ] || continue
  if [ "$pkg" = nodejs ] && command -v node >/dev/null 2>&1; then continue; fi
  status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' deps.txt)

[ ${#missing[@]} -gt 0 ] || exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "install-deps: missing packages (${missing[*]}) and neither root nor sudo to install them" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
