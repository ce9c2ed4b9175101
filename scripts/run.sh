#!/usr/bin/env bash
# Installs the dependencies, builds Quorvel and starts the desktop program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"
exec "$root/build/src/app/quorvel" "$@"
