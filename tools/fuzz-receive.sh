#!/bin/sh
# Fuzzes the receive path behind the telnet socket (the game session with its line assembler
# and a few rules, tests/fuzz/fuzz_receive.cpp) with libFuzzer for the given number of seconds.
#   tools/fuzz-receive.sh 180
# Builds with clang into build-fuzz/ (KELVOR_FUZZ: the libraries it needs instrumented for
# coverage, AddressSanitizer and UBSan), starts from the seed corpus in
# tests/fuzz/corpus-receive and works in a scratch directory (FUZZ_WORKDIR, or a new one
# under /tmp), which keeps the grown corpus and any crash file. Ends with status 0 when the
# time ran out without a finding.
set -eu

seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}
work=${FUZZ_WORKDIR:-$(mktemp -d "${TMPDIR:-/tmp}/kelvor-fuzz-receive.XXXXXX")}
jobs=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}
mkdir -p "$work/corpus"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKELVOR_FUZZ=ON -DKELVOR_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_receive

cp "$root"/tests/fuzz/corpus-receive/* "$work/corpus/"
echo "fuzzing the receive path for $seconds s in $work"
cd "$work"
# Qt keeps some allocations for the life of the process; the leak check at exit would report
# them, not the receive path.
exec "$build/fuzzbin/fuzz_receive" -max_total_time="$seconds" -print_final_stats=1 -max_len=8192 \
    -detect_leaks=0 corpus
