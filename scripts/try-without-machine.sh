#!/usr/bin/env bash
# Builds Quorvel, starts quorvel-sim (a simulated CNC machine on this computer, announcing
# itself on the loopback network) and then Quorvel. The machine "Quorvel Simulator" appears in the
# sidebar; upload samples/first-light.nc to it and find the copy in the folder printed below.
# Usage: scripts/try-without-machine.sh [BUILD_DIR]    (QUORVEL_SIM_PORT picks the TCP port, default 2222)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-"$root/build"}
shift || true
port=${QUORVEL_SIM_PORT:-2222}

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$build_dir"

sd_card=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-sim-sd.XXXXXX")
"$build_dir/tools/machine-sim/quorvel-sim" --listen 127.0.0.1 --port "$port" --folder "$sd_card" \
  --announce --announce-to 127.0.0.1:3333 --name "Quorvel Simulator" &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true' EXIT

echo "quorvel-sim listens on 127.0.0.1:$port and stores uploads in $sd_card"
echo "Sample job file to upload: $root/samples/first-light.nc"
"$build_dir/src/app/quorvel" "$@"
