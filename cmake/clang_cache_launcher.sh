#!/usr/bin/env bash
# Compiler launcher of clang builds, in front of ccache, so that a checkout at
# any path compiles alike and takes what another checkout left in the cache,
# precompiled header sets included.  The build folder is the working folder
# of every compile.
#
# - clang writes into a set the absolute paths of the files it was made from,
#   and reads them back from there when the set is used.  Its working folder,
#   which it takes from PWD when that names the same folder, is given as
#   /proc/self/cwd: the same name in every checkout, which leads to the
#   compiling process's own folder.
# - CMake hands clang a set's header after -Xclang ("-Xclang -include -Xclang
#   <path>"), where the cache does not make the path relative as it does
#   every other: it is passed relative to the build folder here.
args=()
all=("$@")
for ((i = 0; i < $#; i++)); do
    a="${all[i]}"
    if ((i >= 3)) && [ "${all[i - 1]}" = "-Xclang" ] && [ "${all[i - 2]}" = "-include" ] &&
        [ "${all[i - 3]}" = "-Xclang" ] && [ "${a#"$PWD"/}" != "$a" ]; then
        a="${a#"$PWD"/}"
    fi
    args+=("$a")
done
export PWD=/proc/self/cwd
exec "${args[@]}"
