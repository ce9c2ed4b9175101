#!/bin/sh
# quorvel --help and --version answer without a display: no DISPLAY, no Wayland, no platform
# plugin chosen. Usage: help-without-display.sh PATH-TO-QUORVEL VERSION
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
# In English first, whatever the caller's language, then in German.
export LC_ALL=C LANG=C LANGUAGE=
help=$("$1" --help) || { echo "--help failed with $?"; exit 1; }
echo "$help" | grep -q "Usage:" || { echo "no usage in: $help"; exit 1; }
echo "$help" | grep -q -- "--version" || { echo "no options in: $help"; exit 1; }
version=$("$1" --version) || { echo "--version failed with $?"; exit 1; }
[ "$version" = "Quorvel $2" ] || { echo "unexpected version text: $version"; exit 1; }
german=$(LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8 "$1" --help) || { echo "German --help failed with $?"; exit 1; }
echo "$german" | grep -q "Sendet CNC-Auftragsdateien an CNC-Maschinen." || { echo "no German description in: $german"; exit 1; }
