#!/usr/bin/env bash
# Static checks over primelist's own code: its manual page (mandoc -T lint), its formatting
# (clang-format), clang-tidy (configuration: .clang-tidy, and
# tests/.clang-tidy, fuzz/.clang-tidy for their harnesses) and cppcheck (suppressions:
# .cppcheck-suppressions, which holds only style advice: useStlAlgorithm, and the system headers
# it does not read: missingIncludeSystem). Exits non-zero on any finding.
#
#   tools/lint.sh [build-dir]   (a configured build with compile_commands.json; default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
[[ -f "$build/compile_commands.json" ]] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null

echo "manual page (mandoc -T lint):"
mandoc -T lint -W warning doc/primelist.1

echo "clang-format (.clang-format):"
find src tests fuzz -name '*.cpp' -o -name '*.hpp' | xargs clang-format --dry-run -Werror

echo "cppcheck:"
cppcheck --enable=warning,style,performance,portability --std=c++20 --language=c++ \
  --library=googletest --library=posix --suppressions-list=.cppcheck-suppressions \
  --inline-suppr --error-exitcode=1 -q -I src -I tests src tests fuzz

echo "clang-tidy:"
# The fuzzer is built only with clang; its file is checked with the flags of the test harness.
# Its "N warnings generated" lines count what the header filter and NOLINT left out.
quietly() { "$@" 2>&1 | { grep -v -E '^[0-9]+ warnings? generated\.$' || true; }; }
find src tests -name '*.cpp' ! -name '*_windows.cpp' -print0 |
  quietly xargs -0 -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet
# The Windows files, against mingw-w64's headers, where they are installed.
mingw_cxx=(/usr/lib/gcc/x86_64-w64-mingw32/*-posix/include/c++)
if [[ -d "${mingw_cxx[0]}" ]]; then
  for file in $(find src -name '*_windows.cpp'); do
    quietly clang-tidy --quiet "$file" -- --target=x86_64-w64-mingw32 -std=c++20 -Isrc \
      -isystem "${mingw_cxx[0]}" -isystem "${mingw_cxx[0]}/x86_64-w64-mingw32"
  done
else
  echo "clang-tidy: mingw-w64 is not installed; the Windows files are not checked" >&2
fi
quietly clang-tidy --quiet fuzz/dialogue_fuzzer.cpp -- -std=c++20 -Isrc -Itests
echo "lint: clean"
