#!/usr/bin/env bash
# System calls per 8 KiB chunk of each side of one upload, quorvel-cli and quorvel-sim, counted by
# the kernel's tracepoints (perf stat), which unlike strace do not slow the programs down and so do
# not change how often a receive finds the other side's packet already there.
#   bench/upload/syscalls-per-chunk.sh [BUILD_DIR] [MiB]      (perf needs root or perf_event_paranoid <= 1)
set -euo pipefail
build=${1:-build}
mib=${2:-16}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-syscalls-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
head -c $((mib * 1024 * 1024)) /dev/urandom > "$scratch/job.nc"
mkdir "$scratch/machine"
events=raw_syscalls:sys_enter
for call in recvfrom sendto epoll_wait epoll_ctl timerfd_settime futex pread64 pwrite64; do events+=",syscalls:sys_enter_$call"; done
perf stat -x, -e "$events" -o "$scratch/sim.txt" -- \
    "$build/tools/machine-sim/quorvel-sim" --port 0 --once --folder "$scratch/machine" > "$scratch/sim.out" 2> "$scratch/sim.err" &
for _ in $(seq 50); do grep -q listening "$scratch/sim.out" 2> /dev/null && break; sleep 0.1; done
port=$(grep -o '[0-9]*$' "$scratch/sim.out" | head -1)
perf stat -x, -e "$events" -o "$scratch/cli.txt" -- \
    "$build/src/cli/quorvel-cli" upload "$scratch/job.nc" --to "127.0.0.1:$port" --quiet > /dev/null
wait
for side in cli sim; do
    echo "quorvel-$side"
    awk -F, -v chunks=$((mib * 128)) '$1 ~ /^[0-9]+$/ {
        name = $3; sub("syscalls:sys_enter_", "", name); sub("raw_syscalls:sys_enter", "all system calls", name)
        printf "  %-18s %6.2f per chunk\n", name, $1 / chunks }' "$scratch/$side.txt"
done
