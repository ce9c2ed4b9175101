#!/usr/bin/env bash
# Checks formatting (clang-format) and runs clang-tidy over the project's sources.
# Usage: scripts/lint.sh [BUILD_DIR]   (the build folder provides compile_commands.json)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-"$root/build"}
cd "$root"
mapfile -t files < <(git ls-files '*.h' '*.cpp')
clang-format --dry-run --Werror "${files[@]}"
mapfile -t sources < <(git ls-files 'src/*.cpp' 'tools/*.cpp')
if [ -f "$build_dir/compile_commands.json" ] && [ ${#sources[@]} -gt 0 ]; then
  printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -n 8 clang-tidy -p "$build_dir" --quiet \
    --extra-arg=-DASIO_HAS_CO_AWAIT=1 --extra-arg=-DASIO_HAS_STD_COROUTINE=1 2>/dev/null
fi
