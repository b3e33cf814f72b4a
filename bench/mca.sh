#!/usr/bin/env bash
# The formatter's builds judged on processors other than the one at hand: it compiles each build
# of the formatter's hot loops (src/app/lines/*.cpp) to assembly with their llvm-mca marks
# (-DPRIMELIST_MCA_REGIONS, src/app/lines/mca_regions.hpp), as the build compiles it, and runs
# LLVM's llvm-mca on each marked loop for a fixed set of processor models. The x86-64 builds come
# from a configuration of this tree with the compiler at hand, the 64-bit ARM ones from one with
# cmake/toolchains/aarch64-linux-gnu.cmake; neither is built, only configured and compiled -S.
#
# It prints a line for each model and build, "MODEL BUILD CYCLES": BUILD a CPU level's name on
# x86-64, "portable" (baseline.cpp) or "neon" on 64-bit ARM; CYCLES llvm-mca's estimate of the
# cycles a line of the largest query's listing takes, the formatter's two steps together. A build
# this tree has not, or a model this llvm-mca does not know, gets the line "MODEL BUILD skipped:
# REASON" instead, and the script goes on. It stops with an error only when it lacks a tool.
#
# The weighting. The largest query, 2147483647, lists the 54,250,030 primes from 10^9 to
# 2^31 - 1, 11-byte lines ("\n" and 10 digits), from the sieve's words of 240 numbers: about
# (2147483647 - 1000000000) / 240 = 4,781,182 words. Each build has a loop that makes a word's
# tails (the region "word", one turn a word) and a loop over a block of lines (the region
# "block-L-N", one turn N lines of L bytes; L is 0 where one loop serves every size), so that
#
#   CYCLES = (word cycles * 4,781,182 + block cycles * 54,250,030 / N) / 54,250,030
#
# with each region's cycles a turn: llvm-mca's total cycles for 200 turns, over 200. A region is
# one turn of its loop as the compiler laid it out, its common path (bench/mca_regions.awk). What
# the loops leave out (a run's start and end, a new head about once in 40 words) is left out here
# too: the figures compare builds on a model, and models for a build, not the time of a query.
#
#   bench/mca.sh [build-dir-prefix]     (default: build-mca, configured in build-mca-x86-64 and
#                                        build-mca-aarch64)
#   bench/mca.sh --parts                each region's cycles a turn as well, after CYCLES
#
# Needs cmake, g++, llvm-mca (Debian's llvm) and, for the 64-bit ARM builds,
# aarch64-linux-gnu-g++ (g++-aarch64-linux-gnu).
set -euo pipefail
export LC_ALL=C

# The models each build is estimated on: Intel's Haswell and Skylake and AMD's Zen 2 and Zen 3 for
# the builds below AVX-512, Ice Lake's server for all of them (the one AVX-512 model of LLVM 14
# among these); ARM's little cores (Cortex-A53, -A55), a big one (Cortex-A72, which LLVM 14's
# Neoverse N1 and Cortex-A76 are), Apple's M1 and Ampere's AmpereOne for both ARM builds.
readonly plan=(
  "x86-64 baseline haswell skylake znver2 znver3 icelake-server"
  "x86-64 x86-64-v2 haswell skylake znver2 znver3 icelake-server"
  "x86-64 x86-64-v3 haswell skylake znver2 znver3 icelake-server"
  "x86-64 x86-64-v4 icelake-server"
  "aarch64 portable cortex-a53 cortex-a55 cortex-a72 apple-m1 ampere1"
  "aarch64 neon cortex-a53 cortex-a55 cortex-a72 apple-m1 ampere1"
)
# The largest query's listing.
readonly first_number=1000000000 last_number=2147483647 numbers_per_word=240 lines=54250030
readonly line_size=11
readonly turns=200

root="$(cd "$(dirname "$0")/.." && pwd)"
parts=false
if [[ "${1-}" == --parts ]]; then
  parts=true
  shift
fi
prefix="${1:-$root/build-mca}"

fail() {
  echo "mca: $*" >&2
  exit 1
}
mca="$(command -v llvm-mca || true)"
[[ -n "$mca" ]] || mca="$(compgen -c llvm-mca- | sort -V | tail -n 1)"
[[ -n "$mca" ]] || fail "needs llvm-mca (apt-get install llvm)"
command -v cmake >/dev/null || fail "needs cmake (apt-get install cmake)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The triple llvm-mca reads each architecture's assembly as.
declare -A triple=([x86-64]=x86_64-linux-gnu [aarch64]=aarch64-linux-gnu)
# Why an architecture's builds are missing, where they are.
declare -A missing

# configure ARCH OPTION...: a configuration of this tree for ARCH in $prefix-ARCH, without tests.
configure() {
  local arch=$1
  shift
  rm -f "$prefix-$arch/CMakeCache.txt"
  cmake -S "$root" -B "$prefix-$arch" -DCMAKE_BUILD_TYPE=Release -DPRIMELIST_TESTS=OFF \
    -DPRIMELIST_NATIVE=OFF "$@" >"$work/configure-$arch.log" 2>&1
}

# regions ARCH: each file of src/app/lines compiled to assembly as the configuration compiles it,
# with the marks, and its regions written to $work/ARCH/FILE/ (bench/mca_regions.awk).
regions() {
  local arch=$1 directory command file name out
  # compile_commands.json, a "directory", "command" and "file" line an entry, as CMake writes it.
  while IFS=$'\t' read -r directory command file; do
    name="$(basename "$file" .cpp)"
    out="$work/$arch/$name"
    mkdir -p "$out"
    # The object's -o and -c give way to -S into a file of ours.
    command="${command% -o * -c *} -DPRIMELIST_MCA_REGIONS -S -o $out/$name.s $file"
    (cd "$directory" && eval "$command") 2>"$out/compile.log" ||
      { echo "mca: $arch: cannot compile $file (see below)" >&2; cat "$out/compile.log" >&2; continue; }
    awk -v arch="$arch" -v dir="$out" -f "$root/bench/mca_regions.awk" "$out/$name.s" >"$out/regions"
  done < <(awk '
    /"directory":/ { sub(/^[^:]*: "/, ""); sub(/",?$/, ""); directory = $0 }
    /"command":/ { sub(/^[^:]*: "/, ""); sub(/",?$/, ""); gsub(/\\"/, "\""); gsub(/\\\\/, "\\"); command = $0 }
    /"file":/ && /\/src\/app\/lines\/[^\/]*\.cpp"/ {
      sub(/^[^:]*: "/, ""); sub(/",?$/, ""); print directory "\t" command "\t" $0
    }' "$prefix-$arch/compile_commands.json")
}

# build_folder ARCH BUILD: the folder of BUILD's regions, or nothing where it has none (a build
# of another architecture compiles to nothing).
build_folder() {
  local arch=$1 build=$2 file
  case "$arch:$build" in
    *:baseline | aarch64:portable) file=baseline ;;
    x86-64:*) file="${build//-/_}" ;;
    aarch64:neon)
      # The one file besides the baseline's that has regions there.
      file=""
      for candidate in "$work/$arch"/*/; do
        candidate="$(basename "$candidate")"
        if [[ $candidate != baseline && -s "$work/$arch/$candidate/regions" ]]; then
          file=$candidate
          break
        fi
      done
      ;;
  esac
  [[ -n "$file" && -s "$work/$arch/$file/regions" ]] && echo "$work/$arch/$file"
}

# region_file FOLDER: the word region's file, then the block region's for the largest query's
# lines (of its line size, else of every size) and its lines a turn, a line each.
region_files() {
  local folder=$1 block
  [[ -f "$folder/word.1.s" ]] || return 1
  block="$(awk -v size="$line_size" '$1 ~ "^block-" size "-" { print $1; exit }' "$folder/regions")"
  [[ -n "$block" ]] || block="$(awk '$1 ~ /^block-0-/ { print $1; exit }' "$folder/regions")"
  [[ -n "$block" ]] || return 1
  echo "$folder/word.1.s"
  echo "$folder/$block.1.s"
  echo "${block##*-}"
}

# turn_cycles ARCH MODEL FILE: llvm-mca's cycles for one turn of the region in FILE on MODEL.
turn_cycles() {
  "$mca" -mtriple="${triple[$1]}" -mcpu="$2" -iterations="$turns" "$3" 2>"$work/mca.log" |
    awk -v turns="$turns" '/^Total Cycles:/ { printf "%.3f\n", $3 / turns; found = 1 }
      END { exit !found }'
}

declare -A known_models
for arch in x86-64 aarch64; do
  # The models it lists, before the features (it lists them with an input it does not read).
  known_models[$arch]=" $({ "$mca" -mtriple="${triple[$arch]}" -mcpu=help 2>&1 </dev/null || true; } |
    awk '/^Available features/ { exit } /^ +[a-z0-9-]+ +- / { printf "%s ", $1 }')"
done

if configure x86-64; then
  regions x86-64
else
  missing[x86-64]="cannot configure this tree (see $prefix-x86-64)"
fi
if ! command -v aarch64-linux-gnu-g++ >/dev/null; then
  missing[aarch64]="no aarch64-linux-gnu-g++ (apt-get install g++-aarch64-linux-gnu)"
elif configure aarch64 --toolchain "$root/cmake/toolchains/aarch64-linux-gnu.cmake"; then
  regions aarch64
else
  missing[aarch64]="cannot configure this tree for it (see $prefix-aarch64)"
fi

words="$(awk -v a="$first_number" -v b="$last_number" -v n="$numbers_per_word" \
  'BEGIN { printf "%.3f", (b - a) / n }')"
for row in "${plan[@]}"; do
  read -r arch build models <<<"$row"
  folder=""
  [[ -v "missing[$arch]" ]] || folder="$(build_folder "$arch" "$build")" || true
  files=()
  [[ -z "$folder" ]] || mapfile -t files < <(region_files "$folder" || true)
  for model in $models; do
    if [[ -v "missing[$arch]" ]]; then
      echo "$model $build skipped: ${missing[$arch]}"
    elif [[ -z "$folder" ]]; then
      echo "$model $build skipped: this tree has no such build"
    elif ((${#files[@]} != 3)); then
      echo "$model $build skipped: its loops have no word region and block region of $line_size-byte lines"
    elif [[ "${known_models[$arch]}" != *" $model "* ]]; then
      echo "$model $build skipped: $(basename "$mca") has no model $model"
    elif ! word="$(turn_cycles "$arch" "$model" "${files[0]}")" ||
      ! block="$(turn_cycles "$arch" "$model" "${files[1]}")"; then
      echo "$model $build skipped: llvm-mca failed: $(head -n 1 "$work/mca.log")"
    else
      awk -v model="$model" -v build="$build" -v word="$word" -v block="$block" \
        -v per_block="${files[2]}" -v words="$words" -v lines="$lines" -v parts="$parts" \
        -v name="$(basename "${files[1]}" .1.s)" 'BEGIN {
          printf "%s %s %.2f", model, build, (word * words + block * lines / per_block) / lines
          if (parts == "true") printf "  (word %.2f, %s %.2f a turn)", word, name, block
          printf "\n"
        }'
    fi
  done
done
