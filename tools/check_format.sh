#!/usr/bin/env bash
# Checks that sources follow .clang-format.
#
#   tools/check_format.sh            every tracked C and C++ source
#   tools/check_format.sh FILE...    only these files
#
# Prints the files that differ and exits 1 when there are any.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
if [ $# -gt 0 ]; then
    files=("$@")
else
    mapfile -t files < <(git ls-files -- '*.c' '*.cpp' '*.h' '*.hpp' 2>/dev/null || true)
    if [ ${#files[@]} -eq 0 ]; then
        mapfile -t files < <(find src tavrelle usb_audio_library production_library tests tools \
            \( -name '*.c' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) 2>/dev/null | sort)
    fi
fi
bad=()
for f in "${files[@]}"; do
    [ -f "$f" ] || continue
    clang-format --style=file --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
    echo "not formatted by .clang-format (run clang-format -i on them):"
    printf '  %s\n' "${bad[@]}"
    exit 1
fi
echo "format: ${#files[@]} files follow .clang-format"
