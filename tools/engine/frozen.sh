#!/usr/bin/env bash
# Builds the brain (pbrain-viivaruutu) of an earlier commit in a worktree of its own under build-frozen/, once,
# and prints its path: the yardstick that the engine of today is measured against.
#   tools/engine/frozen.sh COMMIT
set -euo pipefail
commit=${1:?usage: frozen.sh COMMIT}
root=$(git rev-parse --show-toplevel)
tree="$root/build-frozen/$commit"
brain="$tree/build/pbrain-viivaruutu"
if [ ! -x "$brain" ]; then
    [ -d "$tree" ] || git -C "$root" worktree add --force --detach "$tree" "$commit" >&2
    cmake -S "$tree" -B "$tree/build" -DCMAKE_BUILD_TYPE=Release >&2
    cmake --build "$tree/build" -j "${JOBS:-4}" --target pbrain-viivaruutu >&2
fi
echo "$brain"
