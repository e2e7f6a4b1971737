#!/usr/bin/env bash
# Builds Zarn when needed and starts it on the files given.
set -e
top=$(cd "$(dirname "$0")" && pwd)
if [ ! -f "$top/build/build.ninja" ]; then
  cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$top/build" --target zarn >/dev/null
exec "$top/build/zarn" "$@"
