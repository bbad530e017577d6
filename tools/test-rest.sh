#!/bin/sh
# Runs the test functions of a QtTest executable that are not named on the command line.
#   tools/test-rest.sh EXECUTABLE [FUNCTION...]
# A test executable run as several ctest entries has one entry per group of functions and
# this one for the rest, so a function added later runs without anyone listing it. The
# executable lists its functions itself (-functions); initTestCase and cleanupTestCase run
# with any selection. Having nothing left to run is a mistake in the grouping and fails.
set -eu
exe=$1
shift
listed=$("$exe" -functions) || {
    echo "test-rest: $exe could not list its test functions" >&2
    exit 1
}
rest=""
for f in $listed; do
    name=${f%"()"}
    skip=0
    for taken in "$@"; do
        [ "$taken" = "$name" ] && skip=1
    done
    [ "$skip" = 1 ] || rest="$rest $name"
done
if [ -z "$rest" ]; then
    echo "test-rest: every test function of $exe is in a group of its own; nothing is left for this entry" >&2
    exit 1
fi
# shellcheck disable=SC2086
exec "$exe" $rest
