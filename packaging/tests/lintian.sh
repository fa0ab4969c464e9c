#!/bin/sh
# lintian.sh LINTIAN DIR: checks the one package in DIR with lintian; any
# error or warning fails. Informational tags are shown and kept (see the
# README's "Installing and packaging").
set -eu
lintian="$1"
dir="$2"
set -- "$dir"/*.deb
[ -f "$1" ] || { echo "no package in $dir" >&2; exit 1; }
exec "$lintian" --fail-on error,warning --display-info "$1"
