#!/usr/bin/env bash
# The format check passes on a formatted file and fails on a mis-formatted one.
#
#   check_format_test.sh CHECK_SCRIPT STYLE_FILE WORK_DIR
set -euo pipefail
check="$1"
style="$2"
work="$3"
rm -rf "$work"
mkdir -p "$work"
cp "$style" "$work/.clang-format"
cat > "$work/bad.cpp" <<'SRC'
#include <vector>
int  sum ( const std::vector<int>& v ) { int s=0; for(int x:v){s+=x;}
  return s; }
SRC
clang-format --style=file "$work/bad.cpp" > "$work/good.cpp"
fail=0
if ! out="$(bash "$check" "$work/good.cpp" 2>&1)"; then
    echo "FAIL: a formatted file was refused: $out"
    fail=1
fi
if out="$(bash "$check" "$work/bad.cpp" 2>&1)"; then
    echo "FAIL: a mis-formatted file passed: $out"
    fail=1
elif ! grep -q "bad.cpp" <<<"$out"; then
    echo "FAIL: the refusal does not name the file: $out"
    fail=1
fi
if [ "$fail" -eq 0 ]; then
    echo "format check: passes a formatted file, refuses a mis-formatted one"
fi
exit "$fail"
