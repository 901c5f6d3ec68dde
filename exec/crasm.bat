#!/bin/sh
# crasm.bat BASE: builds the CrASH program BASE.82p from a source beside this
# script, as CrASH's own batch does (TASM without -i, then its packer).
# The editor copies the source here, names the copy in QUILLON_SOURCE_FILE and
# starts the script with this folder as its working folder; started by hand,
# without that name, the script takes the newest BASE.<source extension> here.
# Includes are looked up in QUILLON_SOURCE_DIR (the folder of the user's own
# source), then among the include files that ship in this folder (listed
# below), and nowhere else: every build leaves a copy of its source here, and
# another project's old copy must never stand in for an include missing beside
# the user's source. Started by hand, without QUILLON_SOURCE_DIR, the source
# is in this folder and so are its includes.
# Exit status: 0 BASE.82p written, 1 errors in the source (or a program too
# large for the TI-82), 3 a file cannot be read or written, 4 a bad call or no
# source.

if [ "$#" -ne 1 ] || [ -z "$1" ]; then
    echo "usage: crasm.bat BASE" >&2
    exit 4
fi
case $1 in
    */*)
        printf 'crasm: BASE must not contain "/": %s\n' "$1" >&2
        exit 4
        ;;
esac

# A relative QUILLON_SOURCE_DIR means the caller's folder, not this one.
source_dir=${QUILLON_SOURCE_DIR-}
case $source_dir in
    '' | /*) ;;
    *) source_dir=$(pwd)/$source_dir ;;
esac

case $0 in
    */*) here=${0%/*} ;;
    *) here=. ;;
esac
cd -- "$here" || exit 4

if [ ! -x ./z80tasm ]; then
    echo "crasm: the assembler z80tasm is missing beside crasm.bat" >&2
    exit 4
fi
# z80tasm checks that the named file is a plain BASE.<ext> in this folder.
set -- "$1"
if [ -n "${QUILLON_SOURCE_FILE-}" ]; then
    set -- --source "$QUILLON_SOURCE_FILE" -- "$1"
else
    set -- -- "$1"
fi
# The include files this folder ships with the program.
shipped_includes="crash82.inc"
if [ -n "$source_dir" ]; then
    for include in $shipped_includes; do
        set -- --shipped "./$include" "$@"
    done
    exec ./z80tasm --batch -I "$source_dir" "$@"
fi
exec ./z80tasm --batch -I . "$@"
