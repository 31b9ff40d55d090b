#!/usr/bin/env bash
# Builds the editor and starts it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target Quillax_MOS Quillax_OS4 Quillax_AROS
exec build/Quillax_MOS/Quillax_MOS "$@"
