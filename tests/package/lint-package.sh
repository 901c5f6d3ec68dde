#!/bin/sh
# lint-package.sh FOLDER: checks the Debian package that cpack made in FOLDER
# the way a distribution would: lintian on the package, and the desktop
# entry, AppStream metainfo and manual page it installs with their own
# checkers, and that every command has its page. Any error (and any
# AppStream warning) makes it fail.
set -eu
folder=$1
deb=$(ls -t "$folder"/quillon82_*.deb 2>/dev/null | head -n 1)
if [ -z "$deb" ]; then
    echo "lint-package: no quillon82_*.deb in $folder" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work"

status=0
check() {
    echo "== $*"
    "$@" || { echo "FAILED: $*" >&2; status=1; }
}
for entry in "$work"/usr/share/applications/*.desktop; do
    check desktop-file-validate "$entry"
done
for metainfo in "$work"/usr/share/metainfo/*.metainfo.xml; do
    check appstreamcli validate --no-net "$metainfo"
done
# What a user reaches for is there: a manual page for every command on the
# PATH, links there that lead to the installed tools, and the sample program.
for command in "$work"/usr/bin/*; do
    name=$(basename "$command")
    echo "== command $name"
    if [ ! -x "$command" ]; then
        echo "FAILED: /usr/bin/$name leads to no program" >&2
        status=1
    fi
    if [ ! -f "$work/usr/share/man/man1/$name.1.gz" ]; then
        echo "FAILED: /usr/bin/$name has no manual page" >&2
        status=1
    fi
done
for sample in checker.asm sample.inc; do
    if [ ! -f "$work/usr/share/quillon82/samples/$sample" ]; then
        echo "FAILED: the package has no samples/$sample" >&2
        status=1
    fi
done
# groff's own warnings about the pages (bad requests, fonts, escapes).
for manual in "$work"/usr/share/man/man1/*.1.gz; do
    echo "== man page $manual"
    warnings=$(zcat "$manual" | groff -man -ww -z 2>&1) || status=1
    if [ -n "$warnings" ]; then
        echo "$warnings" >&2
        status=1
    fi
done
check lintian --fail-on error --display-info --tag-display-limit 0 "$deb"
exit "$status"
