#!/usr/bin/env bash
# Checks the layout and the lint of both languages: clang-format over the C++ of src/, tests/,
# bench/ and tools/, Prettier and ESLint over web/, and clang-tidy over the C++ of src/ and tools/
# when a build folder with compile_commands.json is there. Each failing step prints the command that
# mends it.
#
#   scripts/lint.sh          check only; exits 1 on any difference or finding
#   scripts/lint.sh --fix    runs the two formatters over every file, in place, and nothing else
#
# WRENLOW_BUILD_DIR names the build folder (default build/); WRENLOW_LINT_JOBS bounds clang-tidy's
# parallelism (default: every core). WRENLOW_TIDY=0 leaves clang-tidy out.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${WRENLOW_BUILD_DIR:-$here/build}
jobs=${WRENLOW_LINT_JOBS:-$(nproc)}

fix=0
case "${1:-}" in
  --fix) fix=1 ;;
  "") ;;
  *) echo "usage: scripts/lint.sh [--fix]" >&2; exit 2 ;;
esac

clang_format=$(command -v clang-format-14 || command -v clang-format || true)
clang_tidy=$(command -v clang-tidy-19 || true)

status=0
failed() {
  echo "lint: $1 failed; to mend it run: $2" >&2
  status=1
}

cd "$here" || exit 1
mapfile -t cxx_files < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' \
  'tools/*.cpp' 'tools/*.h')

echo "== format (C++)"
if [ -z "$clang_format" ]; then
  failed "clang-format (not installed)" "scripts/setup-debian.sh"
elif ((fix)); then
  printf '%s\0' "${cxx_files[@]}" | xargs -0 -P "$jobs" -n 20 "$clang_format" -i --style=file
else
  printf '%s\0' "${cxx_files[@]}" | xargs -0 -P "$jobs" -n 20 "$clang_format" --dry-run -Werror --style=file ||
    failed "the C++ format check" "scripts/lint.sh --fix"
fi

echo "== format (page)"
if ((fix)); then
  (cd web && npx prettier --write --log-level warn .)
else
  (cd web && npx prettier --check --log-level warn .) || failed "the page's format check" "scripts/lint.sh --fix"
fi

if ((fix)); then
  # The linters' findings are mended by hand, so --fix only formats and leaves them out.
  exit $status
fi

echo "== lint (page)"
(cd web && npx eslint .) ||
  failed "ESLint" "a fix by hand of each finding above (cd web && npx eslint --fix . applies the ones ESLint can make)"

if [ "${WRENLOW_TIDY:-1}" != 0 ] && [ -f "$build/compile_commands.json" ]; then
  echo "== clang-tidy"
  if [ -z "$clang_tidy" ]; then
    failed "clang-tidy (not installed)" "scripts/setup-debian.sh"
  else
    # The program's own translation units (src/ and the build tools of tools/), not the tests,
    # whose test-framework headers would double the time, nor the sources generated into the
    # build folder; the project's headers are checked through them (.clang-tidy).
    mapfile -t tidy_files < <(grep -o '"file": *"[^"]*"' "$build/compile_commands.json" |
      sed 's/.*"\([^"]*\)"$/\1/' | grep -E "^$here/(src|tools)/" | sort -u)
    started=$(date +%s)
    printf '%s\0' "${tidy_files[@]}" |
      xargs -0 -P "$jobs" -n 1 "$clang_tidy" -p "$build" --quiet 2> >(grep -v 'warnings\? generated' >&2)
    tidy_status=$?
    echo "clang-tidy: ${#tidy_files[@]} files in $(($(date +%s) - started)) s"
    ((tidy_status)) && failed "clang-tidy" "a fix by hand of each finding above, then scripts/lint.sh"
  fi
elif [ "${WRENLOW_TIDY:-1}" = 0 ]; then
  echo "== clang-tidy left out (WRENLOW_TIDY=0)"
else
  echo "== clang-tidy left out (no $build/compile_commands.json)"
fi

exit $status
