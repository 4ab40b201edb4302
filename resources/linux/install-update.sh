#!/bin/bash
# install-update.sh PACKAGE
#
# Installs a downloaded update package over the program installed beside this script and starts the
# new program. The program runs this script only with a package whose Ed25519 signature it has checked
# against its update key, and quits right after starting it.
#
# The package is a .tar.gz holding one folder "PanorellWallpaperScreensaver-<a.b.c.d>" with the program
# "PanorellWallpaperScreensaver" in it. Anything else is refused before a file is written: entries
# outside that folder, absolute or ".." names, links and special files, a package without the program.
#
# Exit status: 0 when the update was installed and the program started; 1 when the package was refused
# (the installation is left as it was) or a file of it could not be put in place; 2 for a wrong call.

set -u

program=PanorellWallpaperScreensaver

fail() {
    echo "install-update: $*" >&2
    exit 1
}

if [ "$#" -ne 1 ]; then
    echo "usage: install-update.sh PACKAGE" >&2
    exit 2
fi
package=$1
case $package in
    /*) ;;
    *) echo "install-update: not an absolute path: $package" >&2; exit 2 ;;
esac
[ -f "$package" ] || fail "no such package: $package"

install_dir=$(cd "$(dirname "$0")" && pwd -P) || fail "cannot find the installation folder"

# Only plain files and folders, all inside one top folder of the expected name.
types=$(LC_ALL=C tar -tvzf "$package" | cut -c1 | sort -u) || fail "not a readable package"
for type in $types; do
    case $type in
        -|d) ;;
        *) fail "the package holds links or special files" ;;
    esac
done
top=""
while IFS= read -r entry; do
    case $entry in
        /*|..|../*|*/..|*/../*) fail "unsafe name in the package: $entry" ;;
    esac
    first=${entry%%/*}
    [ -n "$top" ] || top=$first
    [ "$first" = "$top" ] || fail "the package holds more than one folder"
done < <(LC_ALL=C tar -tzf "$package")
case $top in
    "$program"-[0-9]*.[0-9]*.[0-9]*.[0-9]*) ;;
    *) fail "not an update package: $top" ;;
esac

staging=$(mktemp -d "$install_dir/.update.XXXXXX") || fail "cannot write to $install_dir"
trap 'rm -rf "$staging"' EXIT
tar -xzf "$package" -C "$staging" --no-same-owner || fail "cannot unpack the package"
new=$staging/$top
[ -f "$new/$program" ] && [ -x "$new/$program" ] || fail "the package holds no program"

# The running program quits right after starting this script; wait for it, so the new one does not find
# it still running and hand over to it.
for _ in $(seq 1 300); do
    running=0
    for exe in /proc/[0-9]*/exe; do
        target=$(readlink "$exe" 2>/dev/null) || continue
        if [ "$target" = "$install_dir/$program" ]; then
            running=1
            break
        fi
    done
    [ "$running" -eq 0 ] && break
    sleep 0.1
done

# Renamed into place, so a file is either the old one or the new one, never half of each.
for path in "$new"/* "$new"/.[!.]*; do
    [ -e "$path" ] || continue
    name=${path##*/}
    if [ -d "$path" ] && [ -e "$install_dir/$name" ]; then
        rm -rf "${install_dir:?}/$name" || fail "cannot replace $name"
    fi
    mv -f "$path" "$install_dir/$name" || fail "cannot install $name"
done

nohup "$install_dir/$program" >/dev/null 2>&1 &
exit 0
