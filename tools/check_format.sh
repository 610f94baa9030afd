#!/usr/bin/env bash
# Checks that sources follow .clang-format.
#
#   tools/check_format.sh            every tracked C and C++ source
#   tools/check_format.sh FILE...    only these files
#
# Prints the files that differ and exits 1 when there are any.  The files are
# checked in batches on every processor (TESSARA_JOBS, else all of them).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${TESSARA_JOBS:-$(nproc)}"
if [ $# -gt 0 ]; then
    files=("$@")
else
    mapfile -t files < <(git ls-files -- '*.c' '*.cpp' '*.h' '*.hpp' 2>/dev/null || true)
    if [ ${#files[@]} -eq 0 ]; then
        mapfile -t files < <(find src tavrelle usb_audio_library production_library tests tools \
            \( -name '*.c' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) 2>/dev/null | sort)
    fi
fi
present=()
for f in "${files[@]}"; do
    [ -f "$f" ] && present+=("$f")
done
if [ ${#present[@]} -eq 0 ]; then
    echo "format: no files to check"
    exit 0
fi
# clang-format names each file that differs in its diagnostics
# ("FILE:LINE:COLUMN: error: code should be clang-formatted"); a batch that
# fails without naming a file (a file it cannot read) is checked file by file.
report="$(mktemp)"
trap 'rm -f "$report"' EXIT
printf '%s\0' "${present[@]}" |
    xargs -0 -n 40 -P "$jobs" sh -c '
        out="$(clang-format --style=file --dry-run -Werror "$@" 2>&1)" && exit 0
        named="$(printf "%s\n" "$out" | sed -n "s/^\(.*\):[0-9][0-9]*:[0-9][0-9]*: error: code should be clang-formatted.*/\1/p" | sort -u)"
        if [ -n "$named" ]; then
            printf "%s\n" "$named"
        else
            for f in "$@"; do
                clang-format --style=file --dry-run -Werror "$f" >/dev/null 2>&1 || printf "%s\n" "$f"
            done
        fi
        exit 0
    ' sh >"$report"
if [ -s "$report" ]; then
    echo "not formatted by .clang-format (run clang-format -i on them):"
    sort -u "$report" | sed 's/^/  /'
    exit 1
fi
echo "format: ${#present[@]} files follow .clang-format"
