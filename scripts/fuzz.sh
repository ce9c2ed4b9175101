#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time on a copy of its seeds.
# Usage: scripts/fuzz.sh BUILD_DIR SECONDS. Exits non-zero on any crash, hang or sanitizer report.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:?usage: scripts/fuzz.sh BUILD_DIR SECONDS}
seconds=${2:?usage: scripts/fuzz.sh BUILD_DIR SECONDS}

CC=clang CXX=clang++ cmake -S "$root" -B "$build_dir" -G Ninja -DQUORVEL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" --parallel "$(nproc)"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/.ci/lsan.supp:print_suppressions=0"

# Input size limits: the parser's pieces reach 64 KiB, one frame is at most 8206 bytes; the G-code
# reader looks at the first 64 KiB and cuts lines at 64 KiB.
declare -A max_len=(
  [FrameParserFuzzer]=70000
  [PacketDecoderFuzzer]=8300
  [MachineJsonFuzzer]=4096
  [JobFileJsonFuzzer]=4096
  [UpdateFeedFuzzer]=4096
  [GcodeReaderFuzzer]=70000
)

failed=()
for target in FrameParserFuzzer PacketDecoderFuzzer MachineJsonFuzzer JobFileJsonFuzzer UpdateFeedFuzzer \
    GcodeReaderFuzzer; do
  work="$build_dir/fuzz-run/$target"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts"
  cp "$root/fuzz/seeds/$target"/* "$work/corpus/"
  echo "== fuzzing $target for ${seconds}s"
  if ! "$build_dir/fuzz/$target" "$work/corpus" \
      -max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$work/artifacts/" >"$work/log" 2>&1; then
    tail -n 60 "$work/log"
    echo "!! $target failed; reproducer in $work/artifacts/"
    failed+=("$target")
  else
    grep -E "^stat::number_of_executed_units|^Done" "$work/log" || true
  fi
done

if ((${#failed[@]})); then
  echo "fuzzing found faults in: ${failed[*]}"
  exit 1
fi
echo "fuzzing: no faults found"
