#!/bin/sh
# Runs every benchmark at a tiny size and checks only that it runs and prints its figures:
# it must end with status 0 within its time, print at least one number and match what it
# registered it must show. There are no time limits on the figures; a tiny run's figures
# mean nothing.
#   tools/bench-smoke.sh [BUILD_DIR]      (default: build; configured with the benchmarks)
# The runs come from BUILD_DIR/bench-smoke.list, written by kelvor_bench_smoke() in the
# benchmarks' CMakeLists; X benchmarks run under tools/x11-run.sh. A benchmark executable
# without a registered run fails the smoke run. Each run's output is kept in
# BUILD_DIR/bench-smoke/NAME.log.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
list=$build/bench-smoke.list
limit=${BENCH_SMOKE_TIMEOUT:-600}
if [ ! -f "$list" ]; then
    echo "bench-smoke: $list is missing (configure $build with -DKELVOR_BUILD_BENCH=ON and build it)" >&2
    exit 1
fi
logs=$build/bench-smoke
rm -rf "$logs"
mkdir -p "$logs"
tab=$(printf '\t')
count=0
failed=""
started=$(date +%s)
while IFS="$tab" read -r kind name exe x11 platform expect args; do
    [ -n "$kind" ] || continue
    if [ "$kind" = unregistered ]; then
        echo "FAIL $name: no tiny run registered (kelvor_bench_smoke in its CMakeLists.txt)"
        failed="$failed $name"
        continue
    fi
    count=$((count + 1))
    log=$logs/$name.log
    t0=$(date +%s)
    # The X options are stored comma-separated ("--screen,1920x1200,--"); "-" is none.
    if [ "$x11" = "-" ]; then
        set -- env QT_QPA_PLATFORM="$platform"
    else
        # shellcheck disable=SC2046
        set -- "$root/tools/x11-run.sh" $(echo "$x11" | tr ',' ' ') env QT_QPA_PLATFORM="$platform"
    fi
    # Every run works in a directory of its own, as the tests do.
    work=$(mktemp -d "${TMPDIR:-/tmp}/kelvor-bench.XXXXXX")
    # shellcheck disable=SC2086
    (cd "$work" && timeout "$limit" "$@" "$exe" $args) </dev/null >"$log" 2>&1 && rc=0 || rc=$?
    rm -rf "$work"
    took=$(($(date +%s) - t0))
    why=""
    if [ "$rc" = 124 ]; then
        why="did not finish within $limit s"
    elif [ "$rc" != 0 ]; then
        why="ended with status $rc"
    elif ! grep -q '[0-9]' "$log"; then
        why="printed no figures"
    elif [ "$expect" != "-" ] && ! grep -Eq "$expect" "$log"; then
        why="printed nothing matching \"$expect\""
    fi
    if [ -n "$why" ]; then
        echo "FAIL $name ($took s): $why; the end of its output ($log):"
        tail -n 15 "$log" | sed 's/^/    /'
        failed="$failed $name"
    else
        echo "ok   $name ($took s)"
    fi
done <"$list"
total=$(($(date +%s) - started))
if [ -n "$failed" ]; then
    echo "bench-smoke: FAILED:$failed ($count runs, $total s)"
    exit 1
fi
if [ "$count" = 0 ]; then
    echo "bench-smoke: FAILED: no benchmark is registered in $list"
    exit 1
fi
echo "bench-smoke: every one of $count benchmark runs ended well and printed its figures ($total s)"
