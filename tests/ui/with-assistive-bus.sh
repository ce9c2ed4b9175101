#!/bin/sh
# Runs a widget test as a screen reader meets the program: on a session bus and an X server of its
# own, where the assistive technology bus can start, with Qt's AT-SPI bridge on.
# Usage: with-assistive-bus.sh COMMAND [ARGUMENTS...]
set -eu
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
# The assistive technology bus puts its socket here, not into the home folder.
export XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# Under AddressSanitizer: the X keyboard library hands strndup a buffer with no terminating zero,
# which the strict string check takes for an overflow.
if [ -n "${ASAN_OPTIONS:-}" ]; then
  export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
fi
dbus-run-session -- xvfb-run -a "$@"
