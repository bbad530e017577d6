#!/bin/sh
# Kelvor developer entry point.
#   ./dev.sh run    install what is missing, build, start the demo world and the client
#   ./dev.sh test   install what is missing, build, run the whole test suite headless
#   ./dev.sh asan   the test suite built with AddressSanitizer and UBSan (build-asan/)
set -eu
cd "$(dirname "$0")"
JOBS=$(nproc 2>/dev/null || echo 2)

configure() { # build-dir [cmake options...]
    dir=$1; shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

build() { # build-dir [cmake options...]
    configure "$@"
    cmake --build "$1" -j "$JOBS"
}

cmd=${1:-}
case "$cmd" in
run)
    tools/install-deps.sh
    configure build
    cmake --build build -j "$JOBS" --target kelvor kelvor-demo-world
    build/tools/kelvor-demo-world --port 4712 &
    world=$!
    trap 'kill $world 2>/dev/null' EXIT INT TERM
    echo "Demo world läuft: im Client Adresse 127.0.0.1 und Port 4712 eintragen, dann \"Verbinden\"."
    build/app/kelvor
    ;;
test)
    tools/install-deps.sh
    build build
    cd build && ctest --output-on-failure -j "$JOBS"
    ;;
asan)
    tools/install-deps.sh
    build build-asan -DKELVOR_SANITIZE=ON -DKELVOR_BUILD_BENCH=OFF
    cd build-asan && ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0 LSAN_OPTIONS=suppressions="$PWD/../tools/lsan.supp" \
        UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$JOBS"
    ;;
*)
    echo "usage: $0 run|test|asan" >&2
    exit 2
    ;;
esac
