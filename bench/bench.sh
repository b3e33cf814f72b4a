#!/usr/bin/env bash
# Times the default (portable) Release build of primelist on one query of each digit length and
# on the largest query, with output to /dev/null, through a pipe and into a file, and reports
# each one's time and peak resident memory; then the largest query against a -march=native
# build, and a million small queries. Where Debian's primesieve is installed, it also times it
# counting and printing the same range as the largest query, alternating with primelist, and
# prints the ratios. Every run is pinned to one core, and each figure is the best of 7.
#
#   bench/bench.sh [build-dir [cmake-option...]]
#
# It builds in folders of its own, build-dir (default: build-bench) and build-dir-native, from a
# fresh configuration each time, with the given CMake options (e.g. -DCMAKE_CXX_FLAGS=...) on
# top of a Release build without tests. PRIMELIST_BENCH_CPU picks the core (default: the last).
# A benchmark, not a test: it reports and checks the targets, but always exits 0 once it has run.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
shift $(($# > 0 ? 1 : 0))
runs=7
[[ -x /usr/bin/time ]] || { echo "bench: needs /usr/bin/time (apt-get install time)" >&2; exit 1; }
command -v taskset >/dev/null || { echo "bench: needs taskset (apt-get install util-linux)" >&2; exit 1; }
cpu="${PRIMELIST_BENCH_CPU:-$(($(nproc) - 1))}"
pin=(taskset -c "$cpu")

# build_in DIR OPTION...: a fresh Release configuration of the program alone, built.
build_in() {
  local dir="$1"
  shift
  rm -f "$dir/CMakeCache.txt"
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DPRIMELIST_TESTS=OFF "$@" >/dev/null
  cmake --build "$dir" --target primelist -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null
}
build_in "$build" -DPRIMELIST_NATIVE=OFF "$@"
build_in "$build-native" -DPRIMELIST_NATIVE=ON "$@"
program="$build/primelist"
native="$build-native/primelist"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Every run of the program is in a session of its own (setsid), without a controlling terminal:
# its key wait ends at once, and Ctrl-C reaches this script, which stops after the current run.
trap 'echo "bench: interrupted" >&2; exit 130' INT

# run_once NAME COMMAND...: one run; appends "seconds peak_kib" to $work/NAME.
run_once() {
  local name="$1"
  shift
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$work/rss" "${pin[@]}" "$@"
  end=$(date +%s%N)
  echo "$(((end - start) / 1000)) $(cat "$work/rss")" >>"$work/$name"
}

# best NAME: the fastest run's seconds and the largest peak memory seen, "s KiB".
best() {
  sort -n "$work/$1" | awk 'NR == 1 { t = $1 } { if ($2 > m) m = $2 } END { printf "%.3f %d", t / 1e6, m }'
}

query() {  # query NUMBER SINK: SINK is null, pipe or file
  printf '%s\nn\n' "$1" >"$work/in-$1"
  case $2 in
    null) run_once "$1-$2" setsid -w sh -c "exec '$program' < '$work/in-$1' > /dev/null" ;;
    pipe) run_once "$1-$2" setsid -w sh -c "'$program' < '$work/in-$1' | cat > /dev/null" ;;
    file) run_once "$1-$2" setsid -w sh -c "exec '$program' < '$work/in-$1' > '$work/out'" ;;
  esac
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "program: $program, pinned to core $cpu"
echo
printf '%-12s %8s %10s %10s %10s %10s\n' query primes 'null s' 'pipe s' 'file s' 'peak KiB'
for number in 50 9 99 999 9999 99999 999999 9999999 99999999 999999999 2147483647; do
  for ((i = 0; i < runs; ++i)); do
    query "$number" null
    query "$number" pipe
    query "$number" file
  done
  rm -f "$work/out"
  lines=$(setsid -w "$program" < "$work/in-$number" | tr -cd '\n' | wc -c)
  read -r null_s null_kib <<<"$(best "$number-null")"
  read -r pipe_s _ <<<"$(best "$number-pipe")"
  read -r file_s _ <<<"$(best "$number-file")"
  printf '%-12s %8d %10s %10s %10s %10s\n' "$number" "$((lines - 1))" "$null_s" "$pipe_s" \
    "$file_s" "$null_kib"
done

read -r _ small_kib <<<"$(best 50-null)"
read -r _ large_kib <<<"$(best 2147483647-null)"
echo
echo "peak memory, largest query less query 50: $((large_kib - small_kib)) KiB (target: at most 1024)"

# The default build against one for this machine's own processor, alternating.
for ((i = 0; i < runs; ++i)); do
  run_once largest-default setsid -w sh -c "exec '$program' < '$work/in-2147483647' > /dev/null"
  run_once largest-native setsid -w sh -c "exec '$native' < '$work/in-2147483647' > /dev/null"
done
read -r default_s _ <<<"$(best largest-default)"
read -r native_s _ <<<"$(best largest-native)"
awk -v d="$default_s" -v n="$native_s" 'BEGIN {
  printf "largest query, default build %.3f s, -march=native %.3f s, ratio %.3f (target: at most 1.02)\n", d, n, d / n
}'

# A million small queries from a file, against the same dialogue on C stdio that flushes after
# each question (bench/stdio_dialogue.c, a plain C program built here, which loads the C library
# alone); the outputs must be the same.
cc -O2 -o "$work/stdio_dialogue" "$root/bench/stdio_dialogue.c"
awk 'BEGIN { for (i = 0; i < 1000000; ++i) print "50 y"; print "50 n" }' >"$work/many.in"
setsid -w "$program" <"$work/many.in" >"$work/many-ours.out"
"$work/stdio_dialogue" <"$work/many.in" >"$work/many-stdio.out"
cmp -s "$work/many-ours.out" "$work/many-stdio.out" || echo "bench: the million queries' outputs differ" >&2
for ((i = 0; i < runs; ++i)); do
  run_once many-ours setsid -w sh -c "exec '$program' < '$work/many.in' > /dev/null"
  run_once many-stdio sh -c "exec '$work/stdio_dialogue' < '$work/many.in' > /dev/null"
done
read -r many_ours _ <<<"$(best many-ours)"
read -r many_stdio _ <<<"$(best many-stdio)"
awk -v o="$many_ours" -v s="$many_stdio" 'BEGIN {
  printf "1,000,000 queries \"50 y\" from a file: %.3f s, C stdio %.3f s, ratio %.3f (target: at most 0.15)\n", o, s, o / s
}'

if ! command -v primesieve >/dev/null; then
  echo "primesieve is not installed: no comparison (apt-get install primesieve)"
  exit 0
fi

echo
echo "side by side, best of $runs, alternating (range 1000000000..2147483646, one thread, one core):"
rm -f "$work"/side-*
for ((i = 0; i < runs; ++i)); do
  run_once side-ours setsid -w sh -c "exec '$program' < '$work/in-2147483647' > /dev/null"
  run_once side-count sh -c "exec primesieve 1000000000 2147483646 -t1 -c -q > /dev/null"
  run_once side-print sh -c "exec primesieve 1000000000 2147483646 -t1 -p > /dev/null"
done
read -r ours _ <<<"$(best side-ours)"
read -r print _ <<<"$(best side-print)"
read -r count _ <<<"$(best side-count)"
awk -v o="$ours" -v p="$print" -v c="$count" 'BEGIN {
  printf "primelist 2147483647 > /dev/null       %.3f s\n", o
  printf "primesieve -t1 -c -q                   %.3f s   ratio %.3f (target: at most 1.30)\n", c, o / c
  printf "primesieve -t1 -p > /dev/null          %.3f s   ratio %.3f (target: at most 0.15)\n", p, o / p
}'
