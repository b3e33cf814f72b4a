#!/usr/bin/env bash
# primelist's benchmark. It builds the default Release program and a -march=native one, and
# times, each run pinned to one core, each figure the best of 7, two figures that are compared
# taken in alternating runs:
#   - one query of each digit length, to /dev/null, through a pipe and into a file, with its
#     peak resident memory, and the largest query's memory less the query 50's;
#   - the 9-digit query (999999999) and the largest (2147483647) against Debian's primesieve
#     counting the same range on one thread, and printing the largest range; the sieve alone
#     (bench/sieve_count) beside them, where the tree has it;
#   - the largest query at each CPU level this processor runs, the default build lowered to it
#     by PRIMELIST_CPU_LEVEL, against primesieve's count, against the level below (each level
#     must pay) and against a reference program at the same level (no level may be slower than
#     it was), and the formatter of each level timed apart (bench/format_lines);
#   - the largest query into a new file against its own time to /dev/null plus that of a plain
#     program writing as many bytes in 256 KiB pieces into a new file there (bench/write_floor.c);
#   - start-up: the query 50 to its end, and a million queries "50 y" from a file, against the
#     same dialogue in plain C stdio (bench/stdio_dialogue.c); the native build against the default.
# Each figure is printed beside its target (below), a ratio of two best times; beside it,
# "paired" is the median of the ratios of the runs taken in turn, steadier where the machine's
# speed changes during the run (on a machine shared with other work, ratios vary by a few
# hundredths between runs). Every run is made without a controlling
# terminal, so that the program's key wait ends at once. A benchmark, not a test: it stops with
# an error only when it cannot build or lacks a tool, and once it has run it exits 0, whatever
# the figures.
#
# How to run (a few minutes; as a plain user; primesieve is optional, timed beside, never used):
#
#   sudo apt-get install cmake g++ time util-linux primesieve   # once
#   cd primelist
#   bench/bench.sh 2>&1 | tee bench.log
#
# bench/bench.sh [build-dir [cmake-option...]]: it builds in folders of its own, build-dir
# (default: build-bench), build-dir-native and, for the reference, build-dir-reference (and
# build-dir-reference-LEVEL where it must be capped), from a fresh configuration each time, with
# the given CMake options (e.g. -DCMAKE_CXX_COMPILER=clang++) on top of a Release build without
# tests. It runs on the last core this process may use (see `taskset -pc $$`, so that
# `taskset -c 2-3 bench/bench.sh` runs on core 3); PRIMELIST_BENCH_CPU=N picks core N instead.
#
# PRIMELIST_BENCH_REFERENCE is the program each level is timed against, at the same level: a
# revision of this repository (a commit, a branch such as main), built in build-dir-reference,
# or a built program as it is. Unset, it is version 1.1.0 (1288c03), where the repository has
# it; empty, none. A revision runs each level as its own build lets it: lowered by
# PRIMELIST_CPU_LEVEL where it reads that variable, else built capped there
# (-DPRIMELIST_MAX_CPU_LEVEL); a level it does not have is matched by its highest level below
# it (what that processor ran with it). A built program runs with PRIMELIST_CPU_LEVEL set to
# each level, which it may not read: the level its cpu_levels beside it reports is shown.
#
#   PRIMELIST_BENCH_CPU=10 PRIMELIST_BENCH_REFERENCE=main bench/bench.sh
set -euo pipefail
export LC_ALL=C

# The targets, each printed beside its figure: upper bounds of ratios of best times, on the
# machine it runs on.
readonly target_9_digits=1.00  # 999999999 / primesieve 100000000 999999998 -t1 -c -q
readonly target_largest=0.75   # 2147483647 at x86-64-v4 / primesieve 1000000000 2147483646 -t1 -c -q
readonly target_v3=0.96        # 2147483647 at x86-64-v3 (what AVX2 processors run) / the same
readonly target_lowest=1.06    # 2147483647 at the baseline / primesieve's count
readonly target_pays=0.97      # 2147483647 at a level / at the level below: each level pays 3%
readonly target_reference=1.00 # 2147483647 at a level / PRIMELIST_BENCH_REFERENCE at that level
readonly target_file=1.04      # 2147483647 into a new file / its /dev/null time plus write_floor's
readonly target_native=1.00    # 2147483647 built -march=native / the default build
readonly target_start=1.15     # the query 50 to its end / the C stdio dialogue
readonly target_many=0.10      # a million "50 y" / the C stdio dialogue flushing each question
readonly target_memory=1024    # KiB: peak resident memory of 2147483647 less that of the query 50

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
shift $(($# > 0 ? 1 : 0))
runs=7
start_runs=31  # the query 50 takes about a millisecond: more runs for a steady best
largest_range=(1000000000 2147483646)
nine_range=(100000000 999999998)

fail() {
  echo "bench: $*" >&2
  exit 1
}
[[ -x /usr/bin/time ]] || fail "needs GNU time as /usr/bin/time (apt-get install time)"
command -v taskset >/dev/null || fail "needs taskset (apt-get install util-linux)"
command -v setsid >/dev/null || fail "needs setsid (apt-get install util-linux)"
command -v cc >/dev/null || fail "needs a C compiler as cc (apt-get install gcc)"
# The reference each level is timed against: a program as it is, or a revision of this
# repository to build; version 1.1.0 when the variable is unset.
readonly default_reference=1288c03
reference="${PRIMELIST_BENCH_REFERENCE-$default_reference}"
reference_revision=""
if [[ -n "$reference" && ! -x "$reference" ]]; then
  if ! reference_revision="$(git -C "$root" rev-parse --verify -q "$reference^{commit}" 2>/dev/null)"; then
    [[ ! -v PRIMELIST_BENCH_REFERENCE ]] ||
      fail "PRIMELIST_BENCH_REFERENCE=$reference is neither a program nor a revision of $root"
    echo "bench: this tree has no revision $default_reference (1.1.0): no reference (PRIMELIST_BENCH_REFERENCE names one)" >&2
    reference=""
  fi
fi
# The variable is this script's to set, run by run: not inherited by the builds' own tools.
unset PRIMELIST_CPU_LEVEL

# The cores this process may use (its affinity, which taskset and cgroups' cpusets narrow), as
# a list such as 0-14 or 2,3,8-11; by default the last of them.
allowed="$(taskset -pc $$)"
allowed="${allowed##*: }"
last="${allowed##*,}"
cpu="${PRIMELIST_BENCH_CPU:-${last##*-}}"
# allows CORE LIST: whether the cpu list LIST holds CORE.
allows() {
  local range
  local -a ranges
  IFS=, read -ra ranges <<<"$2"
  for range in "${ranges[@]}"; do
    (($1 >= ${range%%-*} && $1 <= ${range##*-})) && return 0
  done
  return 1
}
if ! [[ "$cpu" =~ ^[0-9]+$ ]] || ! allows "$cpu" "$allowed"; then
  fail "core $cpu is not one this process may use ($allowed); set PRIMELIST_BENCH_CPU to one of them"
fi

# The program waits for a key on its controlling terminal when it ends, so that every run is
# made without one. Where this process has a terminal, the script runs again in a session of its
# own (setsid), which has none, and waits for it here, passing Ctrl-C on as SIGTERM (a job in
# the background ignores SIGINT). Once, rather than a setsid before each run, whose own start
# would weigh on the start-up figures.
if { : </dev/tty; } 2>/dev/null; then
  setsid "$BASH" "$0" "$@" &
  session=$!
  trap 'kill -TERM -- "-$session" 2>/dev/null' INT TERM HUP
  status=0
  wait "$session" || status=$?
  # A signal ends the wait before the session has ended: wait again, for its status.
  while kill -0 "$session" 2>/dev/null; do
    status=0
    wait "$session" || status=$?
  done
  exit "$status"
fi
trap 'echo "bench: interrupted" >&2; exit 130' INT TERM

# build_in DIR OPTION...: a fresh Release configuration of the program, built with cpu_levels.
build_in() {
  local dir="$1"
  shift
  rm -f "$dir/CMakeCache.txt"
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DPRIMELIST_TESTS=OFF "$@" >/dev/null
  cmake --build "$dir" --target primelist cpu_levels \
    -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null
}
build_in "$build" -DPRIMELIST_NATIVE=OFF "$@"
program="$build/primelist"
running="$("$build/cpu_levels" --running | awk '$1 == "running" { print $2 }')"
# The levels this build makes (cpu_levels --built, the baseline first), and how many of them this
# processor runs.
mapfile -t levels < <("$build/cpu_levels" --built)
running_index=0
for ((l = 0; l < ${#levels[@]}; ++l)); do
  [[ "${levels[l]}" == "$running" ]] && running_index=$l
done
build_in "$build-native" -DPRIMELIST_NATIVE=ON "$@"
native="$build-native/primelist"
# Every level of the table, the baseline first, built or not: the order in which a reference's
# levels are matched with this build's.
mapfile -t table_levels < <(echo baseline; "$build/cpu_levels" | awk '{ print $1 }')
# level_index NAME: NAME's place in the table, or nothing for a level it does not have.
level_index() {
  local i
  for ((i = 0; i < ${#table_levels[@]}; ++i)); do
    [[ "${table_levels[i]}" != "$1" ]] || { echo "$i"; return; }
  done
}
# chosen_by CPU_LEVELS LEVEL: the level a build chooses with PRIMELIST_CPU_LEVEL=LEVEL (empty:
# its own choice), as its cpu_levels tool says; "?" where there is none.
chosen_by() {
  [[ -x "$1" ]] || { echo "?"; return; }
  PRIMELIST_CPU_LEVEL="$2" "$1" --running | awk '$1 == "chosen" { print $2 }'
}

# The reference at each level this processor runs: reference_program[l] run with
# PRIMELIST_CPU_LEVEL=reference_env[l], described by reference_label[l].
declare -a reference_program reference_env reference_label
if [[ -n "$reference_revision" ]]; then
  source_dir="$build-reference-src"
  rm -rf "$source_dir"
  mkdir -p "$source_dir"
  git -C "$root" archive "$reference_revision" | tar -x -C "$source_dir"
  # The revision as it was named, with its commit where the name is not one.
  short="${reference:0:12} (${reference_revision:0:7})"
  [[ "$reference_revision" != "$reference"* ]] || short="${reference_revision:0:7}"
  # build_reference DIR OPTION...: the revision built in DIR, with its cpu_levels where it has one.
  build_reference() {
    local dir="$1"
    shift
    rm -f "$dir/CMakeCache.txt"
    cmake -S "$source_dir" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DPRIMELIST_TESTS=OFF \
      -DPRIMELIST_NATIVE=OFF "$@" >/dev/null
    cmake --build "$dir" --target primelist cpu_levels \
      -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null 2>&1 ||
      cmake --build "$dir" --target primelist -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null
  }
  build_reference "$build-reference" "$@"
  reference_tool="$build-reference/cpu_levels"
  reference_default="$(chosen_by "$reference_tool" "")"
  # Its levels, the baseline first; whether it reads PRIMELIST_CPU_LEVEL (it lowers its choice).
  reference_levels=(baseline)
  [[ ! -x "$reference_tool" ]] || mapfile -t -O 1 reference_levels < <("$reference_tool" | awk '{ print $1 }')
  reads_variable=false
  [[ "$reference_default" == baseline || "$(chosen_by "$reference_tool" baseline)" != baseline ]] ||
    reads_variable=true
  for ((l = 0; l <= running_index; ++l)); do
    # Its highest level at or below this one: what a processor of this level ran with it.
    at="$(level_index "${levels[l]}")"
    match=baseline
    for level in "${reference_levels[@]}"; do
      i="$(level_index "$level")"
      [[ -z "$i" || "$i" -gt "$at" ]] || match="$level"
    done
    if [[ ! -x "$reference_tool" || "$match" == "$reference_default" ]]; then
      reference_program[l]="$build-reference/primelist"
      reference_env[l]=""
      reference_label[l]="$short, chooses $reference_default"
    elif $reads_variable; then
      reference_program[l]="$build-reference/primelist"
      reference_env[l]="$match"
      reference_label[l]="$short lowered to $match, chooses $(chosen_by "$reference_tool" "$match")"
    else
      build_reference "$build-reference-$match" -DPRIMELIST_MAX_CPU_LEVEL="$match" "$@"
      reference_program[l]="$build-reference-$match/primelist"
      reference_env[l]=""
      reference_label[l]="$short capped at $match, chooses $(chosen_by "$build-reference-$match/cpu_levels" "")"
    fi
  done
elif [[ -n "$reference" ]]; then
  for ((l = 0; l <= running_index; ++l)); do
    reference_program[l]="$reference"
    reference_env[l]="${levels[l]}"
    reference_label[l]="$reference lowered to ${levels[l]}, chooses $(chosen_by "$(dirname "$reference")/cpu_levels" "${levels[l]}")"
  done
fi
# The formatter timed apart, every build this processor runs (bench/format_lines.cpp).
cmake --build "$build" --target format_lines -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" \
  >/dev/null || fail "cannot build bench/format_lines"
format_lines="$build/bench/format_lines"
# The sieve alone, where the tree has its tool (bench/sieve_count.cpp); a line of its own.
sieve_count=""
if [[ -f "$root/bench/CMakeLists.txt" ]]; then
  if cmake --build "$build" --target sieve_count -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" \
    >/dev/null 2>&1; then
    for candidate in "$build/bench/sieve_count" "$build/sieve_count"; do
      [[ -x "$candidate" ]] && sieve_count="$candidate" && break
    done
  fi
  [[ -n "$sieve_count" ]] || echo "bench: no sieve_count built here; the sieve's lines are left out" >&2
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/stdio_dialogue" "$root/bench/stdio_dialogue.c"
cc -O2 -o "$work/write_floor" "$root/bench/write_floor.c"

# From here on it measures and reports: a failed run is told on standard error, and the rest
# goes on. Every later process runs on the chosen core, as this shell does now.
set +e
taskset -pc "$cpu" $$ >/dev/null || fail "cannot pin this shell to core $cpu"

# run_once NAME SINK INPUT COMMAND...: one run of COMMAND reading INPUT and writing to SINK
# (null: /dev/null, pipe: through cat, file: a new file); appends its time in microseconds
# to $work/NAME. The clock is read in this shell, so that the only cost around the program is
# this shell's fork and wait, the same for every program compared. COMMAND runs with
# PRIMELIST_CPU_LEVEL set to $run_level, empty (which lowers nothing) unless a caller sets it.
run_level=""
run_once() {
  local name="$1" sink="$2" input="$3" start end
  shift 3
  [[ "$sink" != file ]] || rm -f "$work/out"
  start=$EPOCHREALTIME
  case "$sink" in
    null) PRIMELIST_CPU_LEVEL="$run_level" "$@" <"$input" >/dev/null ;;
    pipe) PRIMELIST_CPU_LEVEL="$run_level" "$@" <"$input" | cat >/dev/null ;;
    file) PRIMELIST_CPU_LEVEL="$run_level" "$@" <"$input" >"$work/out" ;;
  esac || echo "bench: $name: $* ended with status $?" >&2
  end=$EPOCHREALTIME
  echo "$((${end//[.,]/} - ${start//[.,]/}))" >>"$work/$name"
}

# best NAME: the fastest of NAME's runs, in microseconds.
best() {
  sort -n "$work/$1" | head -n 1
}

# peak_kib INPUT COMMAND...: the largest peak resident memory of 3 runs, in KiB (timed apart,
# since /usr/bin/time adds a process of its own).
peak_kib() {
  local input="$1" i
  shift
  for ((i = 0; i < 3; ++i)); do
    /usr/bin/time -f '%M' -o "$work/rss-$i" "$@" <"$input" >/dev/null
  done
  cat "$work"/rss-? | sort -n | tail -n 1
}

# row LABEL NAME OTHER TARGET: a figure beside the one it is compared with (the runs NAME and
# OTHER, taken in turn): both best times, the ratio of the two, and the target for it (an
# upper bound; a text is printed as it is); "paired" is the median of each turn's own ratio,
# which moves less than the best times' when the machine's speed changes during the run.
row() {
  awk -v label="$1" -v target="$4" '
    FNR == NR { a[FNR] = $1; na = FNR; next }
    { b[FNR] = $1; nb = FNR }
    END {
      n = na < nb ? na : nb
      best_a = a[1]; best_b = b[1]
      for (i = 1; i <= n; ++i) {
        if (a[i] < best_a) best_a = a[i]
        if (b[i] < best_b) best_b = b[i]
        r[i] = a[i] / b[i]
        for (j = i; j > 1 && r[j - 1] > r[j]; --j) { t = r[j]; r[j] = r[j - 1]; r[j - 1] = t }
      }
      paired = n % 2 ? r[(n + 1) / 2] : (r[n / 2] + r[n / 2 + 1]) / 2
      ratio = best_a / best_b
      if (target ~ /^[0-9.]+$/)
        verdict = sprintf("<= %.2f %s", target, ratio <= target + 0 ? "met" : "NOT MET")
      else
        verdict = target
      printf "%-42s %9.4f s %9.4f s %7.3f %7.3f  %s\n", label, best_a / 1e6, best_b / 1e6, ratio,
        paired, verdict
    }' "$work/$2" "$work/$3"
}

# query_input NUMBER: the file that asks NUMBER once and stops.
query_input() {
  [[ -f "$work/in-$1" ]] || printf '%s\nn\n' "$1" >"$work/in-$1"
  echo "$work/in-$1"
}

# Each level's target against primesieve's count: x86-64-v3 is what AVX2 processors run.
target_at() {
  case "$1" in
    baseline) echo "$target_lowest" ;;
    x86-64-v3) echo "$target_v3" ;;
    x86-64-v4) echo "$target_largest" ;;
    *) echo "(no target)" ;;
  esac
}

have_primesieve=false
command -v primesieve >/dev/null && have_primesieve=true

echo "primelist benchmark: best of $runs, on core $cpu of $allowed"
echo "machine: $(nproc --all) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "this processor's CPU level: $running"
echo "program: $program (default build), $native (-march=native)"
if $have_primesieve; then
  echo "peer: $(primesieve --version | head -n 1 | cut -d, -f1), one thread"
else
  echo "peer: primesieve is not installed, no comparison with it (apt-get install primesieve)"
fi

echo
echo "each digit length, default build"
printf '%-12s %9s %10s %10s %10s %9s\n' query primes 'null s' 'pipe s' 'file s' 'peak KiB'
for number in 50 9 99 999 9999 99999 999999 9999999 99999999 999999999 2147483647; do
  input="$(query_input "$number")"
  for ((i = 0; i < runs; ++i)); do
    run_once "$number-null" null "$input" "$program"
    run_once "$number-pipe" pipe "$input" "$program"
    run_once "$number-file" file "$input" "$program"
  done
  rm -f "$work/out"
  # The output's lines: the question, one a prime, and the last question (no line end).
  lines=$(($("$program" <"$input" | wc -l) - 1))
  printf -v "primes_$number" '%d' "$lines"
  kib=$(peak_kib "$input" "$program")
  printf -v "kib_$number" '%d' "$kib"
  awk -v q="$number" -v p="$lines" -v n="$(best "$number-null")" -v i="$(best "$number-pipe")" \
    -v f="$(best "$number-file")" -v m="$kib" \
    'BEGIN { printf "%-12s %9d %10.4f %10.4f %10.4f %9d\n", q, p, n / 1e6, i / 1e6, f / 1e6, m }'
done
# Set by printf -v above.
# shellcheck disable=SC2154
memory=$((kib_2147483647 - kib_50))
printf '%-42s %7d KiB, target <= %d KiB %s\n' "peak memory, 2147483647 less query 50" \
  "$memory" "$target_memory" "$( ((memory <= target_memory)) && echo met || echo NOT MET)"

# Into a new file against writing its bytes and nothing more: the program's own time to /dev/null
# and that of bench/write_floor.c writing as many bytes in pieces of 256 KiB into a new file in
# the same folder, each run's three taken in turn.
echo
echo "2147483647 into a new file ($(df -T "$work" | awk 'NR == 2 { print $2 }'), $work), alternating"
printf '%-42s %11s %11s %7s %7s  %s\n' "" file 'null+floor' ratio paired target
largest="$(query_input 2147483647)"
bytes=$("$program" <"$largest" | wc -c)
for ((i = 0; i < runs; ++i)); do
  run_once floor-file file "$largest" "$program"
  run_once floor-null null "$largest" "$program"
  run_once floor-write file /dev/null "$work/write_floor" "$bytes"
done
rm -f "$work/out"
paste "$work/floor-null" "$work/floor-write" | awk '{ print $1 + $2 }' >"$work/floor-sum"
row "into a new file / (to /dev/null + write_floor)" floor-file floor-sum "$target_file"

if $have_primesieve; then
  echo
  echo "against primesieve on the same range, one thread, alternating"
  printf '%-42s %11s %11s %7s %7s  %s\n' "" time primesieve ratio paired target
  nine="$(query_input 999999999)"
  largest="$(query_input 2147483647)"
  for ((i = 0; i < runs; ++i)); do
    run_once side-9 null "$nine" "$program"
    run_once side-9-count null /dev/null primesieve "${nine_range[@]}" -t1 -c -q
    run_once side-largest null "$largest" "$program"
    run_once side-largest-count null /dev/null primesieve "${largest_range[@]}" -t1 -c -q
    if [[ -n "$sieve_count" ]]; then
      run_once side-9-sieve null /dev/null "$sieve_count" "${nine_range[@]}"
      run_once side-largest-sieve null /dev/null "$sieve_count" "${largest_range[@]}"
    fi
    run_once side-largest-print null /dev/null primesieve "${largest_range[@]}" -t1 -p
  done
  row "999999999 / count ${nine_range[*]}" "side-9" "side-9-count" \
    "$target_9_digits"
  row "2147483647 / count ${largest_range[*]}" "side-largest" \
    "side-largest-count" "$(target_at "${levels[running_index]}")"
  if [[ -n "$sieve_count" ]]; then
    row "sieve_count ${nine_range[*]} / count" "side-9-sieve" "side-9-count" \
      "(the sieve alone)"
    row "sieve_count ${largest_range[*]} / count" "side-largest-sieve" \
      "side-largest-count" "(the sieve alone)"
  fi
  row "2147483647 / -p ${largest_range[*]}" "side-largest" \
    "side-largest-print" "(primesieve printing them, to /dev/null)"
  # The counts must be the primes the queries list.
  for pair in "999999999 ${nine_range[*]}" "2147483647 ${largest_range[*]}"; do
    read -r number low high <<<"$pair"
    count=$(primesieve "$low" "$high" -t1 -c -q)
    lines_var="primes_$number"
    [[ "$count" == "${!lines_var}" ]] ||
      echo "bench: $number lists ${!lines_var} primes, primesieve counts $count" >&2
    if [[ -n "$sieve_count" ]]; then
      sieved=$("$sieve_count" "$low" "$high")
      [[ "$sieved" == "$count" ]] ||
        echo "bench: sieve_count $low $high counts $sieved, primesieve $count" >&2
    fi
  done
fi

echo
echo "2147483647 at each CPU level (PRIMELIST_CPU_LEVEL lowers the choice), alternating"
# The default build at each level this processor runs: as it is at the highest, which it
# chooses, and lowered by PRIMELIST_CPU_LEVEL below it.
env_at() {
  if (($1 == running_index)); then echo ""; else echo "${levels[$1]}"; fi
}
largest="$(query_input 2147483647)"
for ((i = 0; i < runs; ++i)); do
  for ((l = 0; l <= running_index; ++l)); do
    run_level="$(env_at "$l")"
    run_once "level-${levels[l]}" null "$largest" "$program"
    if [[ -n "${reference_program[l]:-}" ]]; then
      run_level="${reference_env[l]}"
      run_once "reference-${levels[l]}" null "$largest" "${reference_program[l]}"
    fi
  done
  run_level=""
  ! $have_primesieve ||
    run_once level-count null /dev/null primesieve "${largest_range[@]}" -t1 -c -q
done
if $have_primesieve; then
  printf '%-42s %11s %11s %7s %7s  %s\n' "build, the level it chooses" time primesieve ratio paired target
else
  echo "(primesieve is not installed: the times alone)"
fi
for ((l = 0; l < ${#levels[@]}; ++l)); do
  level="${levels[l]}"
  if ((l > running_index)); then
    echo "$level: left out, above this processor's level ($running)"
    continue
  fi
  chosen="$(chosen_by "$build/cpu_levels" "$(env_at "$l")")"
  if ((l == running_index)); then label="default, chooses $chosen"; else label="lowered to $level, chooses $chosen"; fi
  if $have_primesieve; then
    row "$label" "level-$level" "level-count" "$(target_at "$level")"
  else
    awk -v l="$label" -v t="$(best "level-$level")" 'BEGIN { printf "%-42s %9.4f s\n", l, t / 1e6 }'
  fi
done
if ((running_index > 0)); then
  printf '%-42s %11s %11s %7s %7s  %s\n' "each level against the one below" level below ratio paired target
  for ((l = 1; l <= running_index; ++l)); do
    row "${levels[l]} / ${levels[l - 1]}" "level-${levels[l]}" "level-${levels[l - 1]}" "$target_pays"
  done
fi
if [[ -n "${reference_program[0]:-}" ]]; then
  printf '%-42s %11s %11s %7s %7s  %s\n' "each level against the reference there" level reference ratio paired target
  for ((l = 0; l <= running_index; ++l)); do
    row "${levels[l]} / the reference" "level-${levels[l]}" "reference-${levels[l]}" \
      "$target_reference"
  done
  for ((l = 0; l <= running_index; ++l)); do
    echo "(${levels[l]}'s reference: ${reference_label[l]})"
  done
fi
# The formatter alone, each of its builds this processor runs, on the largest query's range:
# format_lines prints a line a build, its level and its best time in milliseconds.
printf '%-42s %11s\n' "the formatter timed apart (format_lines)" time
"$format_lines" "${largest_range[@]}" |
  awk '{ printf "%-42s %9.4f s\n", "formatter, " $1 " build", $2 / 1e3 }'

echo
echo "start-up and small queries, against the same dialogue in C stdio (cc -O2), alternating"
printf '%-42s %11s %11s %7s %7s  %s\n' "" time 'C stdio' ratio paired target
# The outputs must be the same, or the comparison says nothing.
awk 'BEGIN { for (i = 0; i < 1000000; ++i) print "50 y"; print "50 n" }' >"$work/many.in"
small="$(query_input 50)"
for input in "$small" "$work/many.in"; do
  "$program" <"$input" >"$work/ours.out"
  "$work/stdio_dialogue" <"$input" >"$work/stdio.out"
  cmp -s "$work/ours.out" "$work/stdio.out" ||
    echo "bench: the program and the C stdio dialogue write different outputs for $input" >&2
done
rm -f "$work/ours.out" "$work/stdio.out"
for ((i = 0; i < start_runs; ++i)); do
  run_once start-ours null "$small" "$program"
  run_once start-stdio null "$small" "$work/stdio_dialogue"
done
row "query 50 to its end (best of $start_runs)" "start-ours" "start-stdio" \
  "$target_start"
for ((i = 0; i < runs; ++i)); do
  run_once many-ours null "$work/many.in" "$program"
  run_once many-stdio null "$work/many.in" "$work/stdio_dialogue"
done
row '1,000,000 queries "50 y" from a file' "many-ours" "many-stdio" \
  "$target_many"

echo
echo "2147483647, the -march=native build against the default, alternating"
printf '%-42s %11s %11s %7s %7s  %s\n' "" native default ratio paired target
for ((i = 0; i < runs; ++i)); do
  run_once native-default null "$largest" "$program"
  run_once native-native null "$largest" "$native"
done
row "-march=native / default" "native-native" "native-default" "$target_native"
exit 0
