#!/usr/bin/env bash
# Formats each manual page the way lintian does and fails on any warning from man or groff.
# Usage: man-page-test.sh PAGE... (roff source or gzip-compressed). Exit status 77: no formatter.
set -uo pipefail
if ! command -v man >/dev/null && ! command -v groff >/dev/null; then
    echo "neither man nor groff is installed"
    exit 77
fi

failures=0
for page in "$@"; do
    messages=""
    if command -v man >/dev/null; then
        messages+=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)$'\n'
    fi
    if command -v groff >/dev/null; then
        messages+=$(zcat -f "$page" | groff -ww -z -man -Tutf8 2>&1)$'\n'
    fi
    if ! zcat -f "$page" | grep -q '^\.SH NAME'; then
        messages+="no NAME section"
    fi
    if [ -n "${messages//$'\n'/}" ]; then
        echo "FAIL: $page"
        echo "$messages"
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ] && echo "manual pages: $# formatted without a warning"
[ "$failures" -eq 0 ]
