#!/usr/bin/env bash
# Builds gorven and the benchmark in release mode (build-bench/) and runs the driver over a
# generated corpus of size_mb megabytes (default 20), then the microbenchmarks.
#   bench/run.sh [size_mb]
set -euo pipefail
cd "$(dirname "$0")/.."
size=${1:-20}
build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DGORVEN_BENCH=ON -DGORVEN_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target gorven bench_driver micro_match micro_pipeline >/dev/null
echo "== end-to-end: gorven in an 80x25 pty against a loopback flood"
status=0
"$build/bench_driver" "$PWD/$build/gorven" "$size" || status=$?
echo
echo "== microbenchmarks"
"$build/micro_match" --benchmark_min_time=0.2
"$build/micro_pipeline" --benchmark_min_time=0.2
exit $status
