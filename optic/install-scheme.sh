#!/bin/sh
# Registers the optic:// scheme for this user: writes optic.desktop with the program's path into
# ~/.local/share/applications and makes it the handler of x-scheme-handler/optic.
# Usage: install-scheme.sh /path/to/optic
set -eu
program=$(readlink -f "${1:?usage: install-scheme.sh /path/to/optic}")
here=$(dirname "$(readlink -f "$0")")
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$apps"
# The path goes in quoted, so a folder with blanks still starts the program.
sed "s|@OPTIC@|\"$program\"|" "$here/optic.desktop.in" > "$apps/optic.desktop"
if command -v update-desktop-database >/dev/null 2>&1; then update-desktop-database "$apps" || true; fi
if command -v xdg-mime >/dev/null 2>&1; then
  xdg-mime default optic.desktop x-scheme-handler/optic
else
  # What xdg-mime would write.
  config="${XDG_CONFIG_HOME:-$HOME/.config}"
  mkdir -p "$config"
  list="$config/mimeapps.list"
  touch "$list"
  grep -q '^\[Default Applications\]' "$list" || printf '[Default Applications]\n' >> "$list"
  sed -i '/^x-scheme-handler\/optic=/d' "$list"
  sed -i 's|^\[Default Applications\]$|[Default Applications]\nx-scheme-handler/optic=optic.desktop|' "$list"
fi
echo "optic:// now opens $program"
