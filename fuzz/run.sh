#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 14 (address and undefined-behaviour sanitizers) in
# build-fuzz/ and runs each for a bounded time from its seed corpus. Exits non-zero when a
# target finds a crash, a hang (-timeout) or runaway memory; the input that did it is left in
# fuzz/out/artifacts/<target>/ (copy it to fuzz/regressions/<target>/ as a regression).
#   fuzz/run.sh [seconds per target] [target...]     (default 60 s, every target)
# FUZZ_TOTAL_SECONDS, when set and no seconds are given, is shared evenly among the targets
# (at most 60 s and at least 15 s each), so CI's time stays bounded as targets are added.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds_given=${1:-}
seconds=${1:-${FUZZ_SECONDS:-60}}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(pipeline input_line expression match command_file options decode telnet prefilter editor colour_word gamedata line_mode)
if [ -z "$seconds_given" ] && [ -z "${FUZZ_SECONDS:-}" ] && [ -n "${FUZZ_TOTAL_SECONDS:-}" ]; then
  seconds=$(( FUZZ_TOTAL_SECONDS / ${#targets[@]} ))
  [ "$seconds" -le 60 ] || seconds=60
  [ "$seconds" -ge 15 ] || seconds=15
fi

cxx=${FUZZ_CXX:-clang++-14}
if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "fuzz: $cxx not found; skipping the fuzzers (install clang-14 and libclang-rt-14-dev)"
  exit 0
fi

probe=$(mktemp -d)
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/p.cpp"
if ! "$cxx" -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" >/dev/null 2>&1; then
  rm -rf "$probe"
  echo "fuzz: $cxx cannot link libFuzzer programs; skipping the fuzzers (install libclang-rt-14-dev)"
  exit 0
fi
rm -rf "$probe"

flags="-g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
build=$root/build-fuzz
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Debug \
      -DGORVEN_FUZZ=ON -DGORVEN_TESTS=OFF -DCMAKE_CXX_FLAGS="$flags" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null || exit 1
exes=()
for t in "${targets[@]}"; do exes+=("fuzz_$t"); done
cmake --build "$build" -j"$(nproc)" --target "${exes[@]}" >/dev/null || {
  echo "fuzz: the build failed"; cmake --build "$build" --target "${exes[@]}" 2>&1 | tail -30; exit 1; }

status=0
summary=()
for t in "${targets[@]}"; do
  work=$root/fuzz/out/corpus/$t
  artifacts=$root/fuzz/out/artifacts/$t
  log=$root/fuzz/out/$t.log
  mkdir -p "$work" "$artifacts"
  echo "== fuzz $t for ${seconds}s"
  start=$(date +%s)
  # The working corpus grows in fuzz/out/; the committed seeds are only read.
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ASAN_OPTIONS=detect_leaks=1 \
    "$build/fuzz_$t" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "$root/fuzz/corpus/$t" \
      >"$log" 2>&1
  rc=$?
  elapsed=$(( $(date +%s) - start ))
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  line="$t: ${runs:-?} executions in ${elapsed}s, exit $rc"
  summary+=("$line")
  echo "$line"
  if [ $rc -ne 0 ]; then
    status=1
    echo "fuzz: $t found a fault; the log ends:"
    grep -E 'ERROR|SUMMARY|Test unit written|timeout|runtime error|==[0-9]+==' "$log" | head -20
    tail -5 "$log"
  fi
done
echo "== fuzz summary"
printf '%s\n' "${summary[@]}"
exit $status
