#!/usr/bin/env bash
# Builds Zarn when needed and starts it on the files given. The build shows
# its progress; when it fails, its own errors are the last lines printed and
# the program is not started.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
build="$top/build"
echo "Building Zarn in $build ..." >&2
# The x86-64 decoder library is the one build dependency beyond the compiler.
[ -e /usr/lib/x86_64-linux-gnu/cmake/zydis/zydis-config.cmake ] ||
  "$top/tests/install-packages" libzydis-dev
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  generator=()
  if [ ! -f "$build/CMakeCache.txt" ]; then
    # Ninja when it is there, else make; with neither, Ninja is installed.
    if ! command -v ninja >/dev/null && ! command -v make >/dev/null; then
      "$top/tests/install-packages" ninja-build
    fi
    generator=(-G Ninja)
    command -v ninja >/dev/null || generator=(-G "Unix Makefiles")
  fi
  cmake -S "$top" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target zarn -j"${ZARN_JOBS:-2}"
exec "$build/zarn" "$@"
