#!/usr/bin/env bash
# Builds the editor and starts it with the given arguments. It runs where you stand, so file
# names are taken relative to your folder and the file requesters open there.
set -euo pipefail
tree="$(cd "$(dirname "$0")" && pwd)"
(
    cd "$tree"
    source tools/setup.sh
    # Configured once; later the build itself configures again when the tree asks for it.
    if [ ! -f build/build.ninja ] || [ ! -f build/CMakeCache.txt ]; then
        cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    cmake --build build --target Quillax_MOS Quillax_OS4 Quillax_AROS
)
exec "$tree/build/Quillax_MOS/Quillax_MOS" "$@"
