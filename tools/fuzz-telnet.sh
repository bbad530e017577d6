#!/bin/sh
# Fuzzes the telnet receive machine with libFuzzer for the given number of seconds.
#   tools/fuzz-telnet.sh 180
# Builds into a scratch directory (FUZZ_WORKDIR, or a new one under /tmp), starts from the
# seed corpus in tests/fuzz/corpus and leaves the grown corpus and any crash file there.
set -eu

seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
work=${FUZZ_WORKDIR:-$(mktemp -d "${TMPDIR:-/tmp}/kelvor-fuzz.XXXXXX")}
mkdir -p "$work/corpus"

clang++ -std=c++17 -O1 -g -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root" \
    "$root/tests/fuzz/fuzz_telnet.cpp" "$root/telnet/TelnetEngine.cpp" \
    -o "$work/fuzz_telnet"

cp "$root"/tests/fuzz/corpus/* "$work/corpus/"
echo "fuzzing for $seconds s in $work"
cd "$work"
exec ./fuzz_telnet -max_total_time="$seconds" -print_final_stats=1 -max_len=4096 corpus
