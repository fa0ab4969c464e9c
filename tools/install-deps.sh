#!/usr/bin/env bash
# Installs the Debian packages of tools/deps.txt (or of the list named as the
# argument, relative to tools/) that are missing, then the end-to-end tests'
# npm packages as their lock file pins them; does nothing (and needs no
# network) when all are there. Runs apt as root, or through sudo.
set -euo pipefail
cd "$(dirname "$0")"
list="${1:-deps.txt}"

install_test_packages() {
  local e2e=../tests/e2e
  # npm ci starts from scratch; only run it when the lock file changed since.
  if [ ! -f "$e2e/node_modules/.package-lock.json" ] ||
     [ "$e2e/package-lock.json" -nt "$e2e/node_modules/.package-lock.json" ]; then
    echo "install-deps: installing the end-to-end tests' npm packages"
    (cd "$e2e" && npm ci --no-audit --no-fund --loglevel=error)
  fi
}

missing=()
while read -r pkg; do
  [ -n "$pkg" ] || continue
  if [ "$pkg" = nodejs ] && command -v node >/dev/null 2>&1; then continue; fi
  if [ "$pkg" = npm ] && command -v npm >/dev/null 2>&1; then continue; fi
  status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$list")

if [ ${#missing[@]} -eq 0 ]; then
  install_test_packages
  exit 0
fi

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
install_test_packages
