#!/usr/bin/env bash
# Static checks over primelist's own code: its manual page (cmake/check-man-page.sh: mandoc's
# lint, the NAME line, every line within 60 columns, the prompts), its formatting (clang-format),
# clang-tidy (configuration: .clang-tidy, and tests/.clang-tidy, fuzz/.clang-tidy for their
# harnesses) and cppcheck (suppressions: .cppcheck-suppressions, which holds only style advice:
# useStlAlgorithm, and the system headers it does not read: missingIncludeSystem). Exits
# non-zero on any finding.
#
#   tools/lint.sh [build-dir]   (a configured build with compile_commands.json; default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
[[ -f "$build/compile_commands.json" ]] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null

echo "manual page (cmake/check-man-page.sh):"
# The page as the build makes it from its template, the version filled in.
cmake --build "$build" --target primelist_docs >/dev/null
sh cmake/check-man-page.sh "$build/doc/primelist.1"

echo "clang-format (.clang-format):"
find src tests fuzz -name '*.cpp' -o -name '*.hpp' | xargs clang-format --dry-run -Werror

echo "cppcheck:"
cppcheck --enable=warning,style,performance,portability --std=c++20 --language=c++ \
  --library=googletest --library=posix --suppressions-list=.cppcheck-suppressions \
  --inline-suppr --error-exitcode=1 -q -I src -I "$build/generated" -I tests src tests fuzz

echo "clang-tidy:"
# Every file at once, as many at a time as there are processors, the largest (the slowest)
# first. A file is checked with its build's flags from the compilation database; the Windows
# files against mingw-w64's headers, and the fuzzer (built only with clang) with the flags of
# the test harness. Its "N warnings generated" lines count what the header filter and NOLINT
# left out.
mingw_cxx=(/usr/lib/gcc/x86_64-w64-mingw32/*-posix/include/c++)
files=(fuzz/dialogue_fuzzer.cpp)
mapfile -t -O 1 files < <(find src tests -name '*.cpp' ! -name '*_windows.cpp')
if [[ -d "${mingw_cxx[0]}" ]]; then
  mapfile -t -O "${#files[@]}" files < <(find src -name '*_windows.cpp')
else
  echo "clang-tidy: mingw-w64 is not installed; the Windows files are not checked" >&2
fi
tidy_one() {
  case "$1" in
    *_windows.cpp)
      clang-tidy --quiet "$1" -- --target=x86_64-w64-mingw32 -std=c++20 -Isrc \
        -isystem "$MINGW_CXX" -isystem "$MINGW_CXX/x86_64-w64-mingw32" ;;
    fuzz/*) clang-tidy --quiet "$1" -- -std=c++20 -Isrc -Itests ;;
    # Each CPU level's own build is written in that level's intrinsics.
    *x86_64_v[0-9].cpp) clang-tidy -p "$BUILD" --quiet --checks=-portability-simd-intrinsics "$1" ;;
    *) clang-tidy -p "$BUILD" --quiet "$1" ;;
  esac 2>&1 | { grep -v -E '^[0-9]+ warnings? generated\.$' || true; }
}
export -f tidy_one
export BUILD="$build" MINGW_CXX="${mingw_cxx[0]}"
ls -S "${files[@]}" | tr '\n' '\0' | xargs -0 -P "$(nproc)" -n 1 bash -o pipefail -c 'tidy_one "$0"'
echo "lint: clean"
