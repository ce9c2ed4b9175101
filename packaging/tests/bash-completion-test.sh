#!/usr/bin/env bash
# Runs the bash completion of quorvel-cli the way bash does and checks what it offers.
# Usage: bash-completion-test.sh COMPLETION_FILE. Exit status 77: bash-completion is missing.
set -uo pipefail
completion=$(realpath "$1")
bash -n "$completion" || exit 1

loader=/usr/share/bash-completion/bash_completion
if [ ! -r "$loader" ]; then
    echo "bash-completion is not installed: only the syntax was checked"
    exit 77
fi
# shellcheck source=/dev/null
source "$loader"
# shellcheck source=/dev/null
source "$completion"

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
touch part.nc PLATE.GCODE notes.txt
mkdir jobs

failures=0
# expect LINE WORDS: completing at the end of LINE offers exactly WORDS (in any order).
expect() {
    local line=$1 expected=$2
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _quorvel_cli quorvel-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
    local offered wanted
    offered=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | xargs)
    wanted=$(tr ' ' '\n' <<<"$expected" | sed '/^$/d' | sort | xargs)
    if [ "$offered" != "$wanted" ]; then
        echo "FAIL: \"$line\" offers \"$offered\", expected \"$wanted\""
        failures=$((failures + 1))
    fi
}

expect "quorvel-cli " "check discover help inspect upload watch"
expect "quorvel-cli up" "upload"
expect "quorvel-cli --verbose di" "discover"
expect "quorvel-cli --" "--help --version --verbose"
expect "quorvel-cli discover --" "--json --port --seconds --verbose"
expect "quorvel-cli discover --seconds " ""
expect "quorvel-cli discover --port 4444 --j" "--json"
expect "quorvel-cli upload " "jobs part.nc PLATE.GCODE"
expect "quorvel-cli upload p" "part.nc"
expect "quorvel-cli upload part.nc --to " ""
expect "quorvel-cli upload part.nc --to 127.0.0.1:2222 --" "--json --name --progress --quiet --retry --retry-wait --to --verbose"
expect "quorvel-cli upload part.nc --progress " "bar lines none"
expect "quorvel-cli upload part.nc --retry 3 --" "--json --name --progress --quiet --retry --retry-wait --to --verbose"
expect "quorvel-cli upload part.nc " "jobs part.nc PLATE.GCODE"
expect "quorvel-cli upload part.nc PLATE.GCODE --j" "--json"
expect "quorvel-cli w" "watch"
expect "quorvel-cli watch " "jobs"
expect "quorvel-cli watch jobs --to " ""
expect "quorvel-cli watch jobs --to 127.0.0.1 --" "--json --progress --quiet --retry --to --verbose"
expect "quorvel-cli watch --retry " "jobs"
expect "quorvel-cli check 127.0.0.1 --" "--json --verbose"
expect "quorvel-cli help " "check discover inspect upload watch"
expect "quorvel-cli inspect " "jobs part.nc PLATE.GCODE"
expect "quorvel-cli inspect part.nc --" "--json --rapid --svg --verbose"
expect "quorvel-cli inspect part.nc --rapid " ""
expect "quorvel-cli inspect part.nc --svg " "jobs notes.txt part.nc PLATE.GCODE"
expect "quorvel-cli frobnicate " ""

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "bash completion of quorvel-cli: all cases offer what they should"
