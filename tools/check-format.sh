#!/bin/sh
# Checks that every C++ source and header in the tree is in the clang-format style of the
# root .clang-format (clang-format 14, as Debian 12 ships it). Lists the files that are not
# and fails; `clang-format -i FILE` puts one right.
#   tools/check-format.sh
# The files are the ones git tracks, plus new ones not yet added (ignored files are not
# looked at), so a build directory inside the tree is never checked.
set -eu
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$format" ]; then
    echo "check-format: clang-format is not installed (tools/install-deps.sh installs it)" >&2
    exit 1
fi
version=$("$format" --version)
case "$version" in
*" 14."*) ;;
*) echo "check-format: $version is not clang-format 14; its style may differ" >&2 ;;
esac

bad=""
count=0
files=$(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
for f in $files; do
    [ -f "$f" ] || continue
    count=$((count + 1))
    if ! "$format" --style=file --dry-run --Werror "$f" >/dev/null 2>&1; then
        bad="$bad $f"
    fi
done
if [ -n "$bad" ]; then
    echo "check-format: not in the clang-format style of .clang-format (run clang-format -i on them):"
    for f in $bad; do
        echo "  $f"
    done
    exit 1
fi
echo "check-format: all $count C++ files are formatted"
