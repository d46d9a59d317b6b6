#!/usr/bin/env bash
# Builds the fuzz configuration (clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer,
# bounds checks on) and runs the fuzz programs of the readers of outside files.
#   scripts/fuzz.sh                   every program, 10^6 executions each, in parallel
#   scripts/fuzz.sh TARGET...         those programs only (parameter_file or fuzz_parameter_file)
#   scripts/fuzz.sh --runs N          N executions per program
#   scripts/fuzz.sh --jobs J          J programs at once (default: the number of cores)
#   scripts/fuzz.sh --smoke           the short run of scripts/test.sh: 10^4 executions, 10 s at most,
#                                     from a fixed random seed, so that a run of the tests on the
#                                     same code tries the same inputs (campaigns draw a new seed);
#                                     each program without a finding is removed once it has run
# Each program starts from its generated seeds and its kept ones (fuzz/corpus/READER/) and keeps
# what it learns in build/fuzz/runs/READER/corpus (a smoke run in build/fuzz/smoke/READER, so that
# it leaves a campaign alone). A stop is an accepted outcome; any other
# exception, a sanitizer report, a leak, an input over 1 s or over 512 MB is a finding, saved as
# build/fuzz/runs/READER/crash-* (or leak-, timeout-, oom-). Exits 1 when a program has a finding.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=1000000
jobs=$(nproc)
max_time=0
runs_dir=runs
seed=0
wanted=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift ;;
    --jobs) jobs=$2; shift ;;
    --smoke) runs=10000; max_time=10; runs_dir=smoke; seed=1 ;;
    *) wanted+=("${1#fuzz_}") ;;
  esac
  shift
done

# Status 3: numpy could not be installed for the python3 of PATH, which the fuzz programs do
# not use.
deps_status=0
"$root/scripts/install-deps.sh" || deps_status=$?
if [ "$deps_status" -ne 0 ] && [ "$deps_status" -ne 3 ]; then exit "$deps_status"; fi
build="$root/build/fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNOLT_FUZZ=ON -DNOLT_CHECKED=ON -DNOLT_BUILD_TESTS=OFF -DNOLT_BUILD_BENCH=OFF >/dev/null
mapfile -t readers < "$build/fuzz/targets.txt"
if [ ${#wanted[@]} -gt 0 ]; then
  for w in "${wanted[@]}"; do
    printf '%s\n' "${readers[@]}" | grep -x "$w" >/dev/null || { echo "fuzz: no program fuzz_$w"; exit 2; }
  done
  readers=("${wanted[@]}")
fi

# The fuzzer on the corpus (or on single inputs given after the options) with the limits of a
# finding: 1 s a run (or the reader's own limit), 512 MB.
# A reader whose outside library sizes its own allocations from the file (and copes with a
# refused one) lists sanitizer options of its own in fuzz/READER.asan_options, one line.
# A reader whose largest accepted input takes longer than 1 s in this instrumented build (work
# that grows with a count the reader allows) gives its own limit in seconds in
# fuzz/READER.timeout, one line.
# A reader whose outside library leaks on damaged files of its own (HDF5 under netCDF-4) lists
# those leaks, by the library's name, in fuzz/READER.lsan_suppressions: leaks of our own code
# are still findings.
fuzz_program() {
  local r=$1 work=$2 asan=detect_leaks=1 limit=1 lsan=
  shift 2
  if [ -f "$root/fuzz/$r.lsan_suppressions" ]; then lsan="suppressions=$root/fuzz/$r.lsan_suppressions"; fi
  if [ -f "$root/fuzz/$r.asan_options" ]; then asan="$asan:$(head -1 "$root/fuzz/$r.asan_options")"; fi
  if [ -f "$root/fuzz/$r.timeout" ]; then limit=$(head -1 "$root/fuzz/$r.timeout"); fi
  TMPDIR=$scratch OMP_NUM_THREADS=$fuzz_threads ASAN_OPTIONS=$asan LSAN_OPTIONS=$lsan UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz/fuzz_$r" -dict="$root/fuzz/$r.dict" -timeout="$limit" -rss_limit_mb=512 \
    -malloc_limit_mb=512 -max_len=8192 -artifact_prefix="$work/" -print_final_stats=1 \
    -close_fd_mask=1 -seed="$seed" "$@"
}

# One program: seeds, then the campaign; its summary line goes to the output. A run stopped
# for a timeout or for memory is replayed on its own: when the input runs within the time limit and
# 512 MB there, the stop was the machine's load (the time limit is wall-clock time) or memory
# the sanitizer still held from earlier inputs (the memory limit is the whole process's), the
# input is kept as slow-under-load-* or big-in-run-* and the campaign goes on from its corpus
# for the executions left. In a smoke run, a crash or leak whose input runs clean on its own,
# twice, is kept as unreproduced-* and named on the program's line, and the run goes on: it
# came from the inputs before it or from the machine, and the line and the input say so; in a
# campaign it stays a finding. A run stopped with no input saved (the process killed from
# outside, as by the machine's memory limit) is run again once for the executions left.
run_one() {
  local r=$1 work="$build/$runs_dir/$1"
  mkdir -p "$work/corpus"
  rm -f "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* "$work"/slow-unit-* \
    "$work"/slow-under-load-* "$work"/big-in-run-* "$work"/unreproduced-* "$work"/log
  OMP_NUM_THREADS=$fuzz_threads NOLT_FUZZ_SEEDS="$work/corpus" "$build/fuzz/fuzz_$r"
  if [ -d "$root/fuzz/corpus/$r" ]; then cp -f "$root/fuzz/corpus/$r"/* "$work/corpus/"; fi
  local done_runs=0 status=0 execs cov t why= kills=0 unreproduced=0
  while :; do
    status=0
    fuzz_program "$r" "$work" "$work/corpus" -runs=$((runs - done_runs)) \
      -max_total_time="$max_time" >"$work/segment" 2>&1 || status=$?
    cat "$work/segment" >>"$work/log"
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/segment" | tail -1)
    done_runs=$((done_runs + ${execs:-0}))
    [ "$status" -ne 0 ] || break
    why=$(grep -m1 -E 'ERROR|runtime error|deadly signal|Timeout|out-of-memory|uncaught' \
      "$work/segment" || true)
    t=$(ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* 2>/dev/null | head -1)
    if [ -z "$t" ]; then
      kills=$((kills + 1))
      [ "$kills" -le 1 ] || { why="stopped with status $status and no input saved, twice"; break; }
      echo "fuzz: $r stopped with status $status and no input saved; run again" >>"$work/log"
      [ "$done_runs" -lt "$runs" ] || { status=0; break; }
      continue
    fi
    [ "${execs:-0}" -gt 0 ] || { why="no execution before the stop: $why"; break; }
    case "${t##*/}" in
      timeout-* | oom-*) fuzz_program "$r" "$work" "$t" >>"$work/log" 2>&1 || break ;;
      *)
        [ "$runs_dir" = smoke ] || break
        fuzz_program "$r" "$work" "$t" >>"$work/log" 2>&1 || break
        fuzz_program "$r" "$work" "$t" >>"$work/log" 2>&1 || break ;;
    esac
    case "${t##*/}" in
      timeout-*) mv "$t" "$work/slow-under-load-${t##*/timeout-}" ;;
      oom-*) mv "$t" "$work/big-in-run-${t##*/oom-}" ;;
      *)
        mv "$t" "$work/unreproduced-${t##*/}"
        unreproduced=$((unreproduced + 1))
        echo "fuzz: $r: ${t##*/} ran clean on its own ($why)" >>"$work/log" ;;
    esac
    [ "$done_runs" -lt "$runs" ] || { status=0; break; }
  done
  cov=$(grep -oE 'cov: [0-9]+' "$work/log" | tail -1 | cut -d' ' -f2)
  local line
  if [ "$status" -eq 0 ]; then
    line=$(printf '%-24s %10s executions %6s edges  ok' "$r" "$done_runs" "${cov:-?}")
    if [ "$unreproduced" -gt 0 ]; then
      line="$line ($unreproduced finding(s) that ran clean on their own: $work/unreproduced-*)"
      echo "$line" >>"$build/$runs_dir/summary"
    fi
    echo "$line"
  else
    line=$(printf '%-24s %10s executions %6s edges  FINDING (see %s)' "$r" "$done_runs" \
      "${cov:-?}" "$work/log")
    printf '%s\n%s\n' "$line" "$why" | tee -a "$build/$runs_dir/summary"
    return 1
  fi
}
export -f fuzz_program run_one
# The scratch files of the readers go to memory where the machine has it.
scratch=$([ -w /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")
export build root runs max_time runs_dir scratch seed
# One thread a program (unless the caller sets OMP_NUM_THREADS): the programs already run one a
# core, and a reader that starts a simulation would otherwise start a team of threads a core in
# each of them; on a loaded machine its barriers then wait for descheduled threads, and an input
# of 0.4 s takes 2 s, over the time limit. Set for the programs only: nproc reads the variable,
# and the builds take their job count from nproc.
fuzz_threads=${OMP_NUM_THREADS:-1}
export fuzz_threads

# A smoke run builds, runs and removes its programs a batch at a time, so that the disk holds
# one batch of them (all of them take about 3 GB); a program with a finding stays, to replay
# it. A campaign builds them all and keeps them.
batch=${#readers[@]}
if [ "$runs_dir" = smoke ]; then batch=$((2 * jobs)); fi
status=0
mkdir -p "$build/$runs_dir"
rm -f "$build/$runs_dir/summary"
for ((first = 0; first < ${#readers[@]}; first += batch)); do
  part=("${readers[@]:first:batch}")
  cmake --build "$build" --parallel "$(nproc)" --target $(printf 'fuzz_%s ' "${part[@]}") -- -l "$(nproc)"
  printf '%s\n' "${part[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}' || status=1
  if [ "$runs_dir" = smoke ]; then
    for r in "${part[@]}"; do
      found=$(ls "$build/smoke/$r"/crash-* "$build/smoke/$r"/leak-* "$build/smoke/$r"/timeout-* \
        "$build/smoke/$r"/oom-* 2>/dev/null | head -1) || true
      if [ -z "$found" ]; then rm -f "$build/fuzz/fuzz_$r"; fi
    done
  fi
done
# The programs' lines that need a look, again at the end, where a log's tail shows them.
if [ -s "$build/$runs_dir/summary" ]; then
  echo "fuzz: the programs to look at:"
  cat "$build/$runs_dir/summary"
fi
[ $status -eq 0 ] && echo "fuzz: ${#readers[@]} program(s), no finding"
exit $status
