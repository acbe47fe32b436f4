#!/usr/bin/env bash
# Builds everything and runs every test: the C++ unit and integration tests (CTest) and the
# page's tests (Vitest, then the browser tests in Debian's Chromium), after the format and lint
# checks of scripts/lint.sh. Installs what it needs first.
# WRENLOW_BUILD_JOBS and WRENLOW_TEST_JOBS bound the build and CTest parallelism on a shared machine.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${WRENLOW_BUILD_DIR:-$here/build}

"$here/scripts/setup-debian.sh"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWRENLOW_WERROR=ON \
  -DWRENLOW_AUTOMATION=ON -DWRENLOW_BUILD_TESTS=ON -DWRENLOW_PAGE_USES_STAND_IN=ON
cmake --build "$build" --parallel "${WRENLOW_BUILD_JOBS:-$(nproc)}"
# The Release build that the run-road test drives through scripts/run.sh, built here rather than
# inside that test while the other tests run beside it.
WRENLOW_BUILD_DIR="$build/first-run-release" WRENLOW_CMAKE_ARGS="-DWRENLOW_AUTOMATION=ON" \
  "$here/scripts/run.sh" --build-only

status=0
echo "== format and lint"
# After the build, so clang-tidy has the build's compile_commands.json.
WRENLOW_BUILD_DIR="$build" WRENLOW_LINT_JOBS="${WRENLOW_BUILD_JOBS:-$(nproc)}" "$here/scripts/lint.sh" || status=1

echo "== page unit tests"
(cd "$here/web" && npx tsc --noEmit -p . && npx vitest run --passWithNoTests) || status=1

echo "== browser tests"
if compgen -G "$here/web/tests/browser/*.test.mjs" >/dev/null; then
  (cd "$here/web" && npm run --silent test:browser) || status=1
fi

echo "== C++ tests"
(cd "$build" && ctest --output-on-failure --timeout 300 -j "${WRENLOW_TEST_JOBS:-$(nproc)}") || status=1

exit $status
