#!/bin/sh
# Makes the per-user installer: the installer's body with its version, then
# a gzip'd tar of an installed tree.
#   make_installer.sh <body> <installed tree> <version> <arch> <output>
set -eu
body=$1
tree=$2
version=$3
arch=$4
output=$5
partial="$output.partial"
trap 'rm -f "$partial"' EXIT
sed -e "s/@VERSION@/$version/g" -e "s/@ARCH@/$arch/g" "$body" >"$partial"
tar -C "$tree" --sort=name --owner=0 --group=0 --numeric-owner -cf - . | gzip -n -6 >>"$partial"
chmod 755 "$partial"
mv -f "$partial" "$output"
trap - EXIT
