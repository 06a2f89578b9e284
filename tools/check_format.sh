#!/usr/bin/env bash
# Fails when a C++ source or header of the tree is not laid out as .clang-format says (the .inc tables are
# laid out by hand); `--fix` lays them out.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
    clang-format -i "${files[@]}"
else
    clang-format --dry-run --Werror "${files[@]}"
fi
