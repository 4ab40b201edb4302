#!/bin/bash
# install-update.sh [--check] --offered VERSION --installed VERSION [--note FILE] PACKAGE
#
# Installs a downloaded update package over the program installed beside this script and starts the
# new program. The program runs this script only with a package whose Ed25519 signature it has checked
# against its update key, and quits right after starting it.
#
# The package is a .tar.gz holding one folder "PanorellWallpaperScreensaver-<a.b.c.d>" with the program
# "PanorellWallpaperScreensaver" in it. Anything else is refused before a file is written: entries
# outside that folder, absolute or ".." names, links and special files, a package without the program.
# The signature covers the package's bytes only, so its version is checked here too: the folder's
# version (and that of its "VERSION" file, when it has one) must be the one the service offered
# (--offered) and newer than the installed program's (--installed). An update never goes back.
#
# --check runs every check that needs no installing (the installed folder included, which must take a
# new file) and exits; the program runs it before it quits, so a package refused here never leaves the
# user without a program. When an installation still fails, the reason goes to the --note file and the
# installed program is started again, so the user hears of it.
#
# Exit status: 0 when the package passed (--check) or was installed and the program started; 1 when the
# package was refused (the installation is left as it was) or a file of it could not be put in place;
# 2 for a wrong call.

# pipefail: a package tar cannot read fails the listing, not only the last command of its pipeline.
set -uo pipefail

program=PanorellWallpaperScreensaver

usage() {
    echo "usage: install-update.sh [--check] --offered VERSION --installed VERSION [--note FILE] PACKAGE" >&2
    exit 2
}

check_only=0
offered=""
installed=""
note=""
while [ "$#" -gt 1 ]; do
    case $1 in
        --check) check_only=1; shift ;;
        --offered) offered=${2-}; shift 2 || usage ;;
        --installed) installed=${2-}; shift 2 || usage ;;
        --note) note=${2-}; shift 2 || usage ;;
        *) usage ;;
    esac
done
[ "$#" -eq 1 ] && [ -n "$offered" ] && [ -n "$installed" ] || usage
package=$1
case $package in
    /*) ;;
    *) echo "install-update: not an absolute path: $package" >&2; exit 2 ;;
esac

install_dir=$(cd "$(dirname "$0")" && pwd -P) || {
    echo "install-update: cannot find the installation folder" >&2
    exit 1
}

# The program quits right after starting this script; wait for it, so the program started next does not
# find it still running and hand over to it.
wait_for_program_to_quit() {
    for _ in $(seq 1 300); do
        running=0
        for exe in /proc/[0-9]*/exe; do
            target=$(readlink "$exe" 2>/dev/null) || continue
            if [ "$target" = "$install_dir/$program" ]; then
                running=1
                break
            fi
        done
        [ "$running" -eq 0 ] && return
        sleep 0.1
    done
}

fail() {
    echo "install-update: $*" >&2
    if [ "$check_only" -eq 0 ]; then
        # Written whole under another name and renamed, so the program never reads half a note.
        if [ -n "$note" ] && printf '%s\n' "$*" >"$note.$$" 2>/dev/null; then
            mv -f "$note.$$" "$note" || rm -f "$note.$$"
        fi
        wait_for_program_to_quit
        if [ -x "$install_dir/$program" ]; then
            nohup "$install_dir/$program" >/dev/null 2>&1 &
        fi
    fi
    exit 1
}

# Four decimal numbers, each without a leading sign.
version_ok() {
    [[ $1 =~ ^[0-9]{1,9}\.[0-9]{1,9}\.[0-9]{1,9}\.[0-9]{1,9}$ ]]
}

# Whether version $1 is newer than $2.
newer_than() {
    local -a a b
    IFS=. read -r -a a <<<"$1"
    IFS=. read -r -a b <<<"$2"
    for i in 0 1 2 3; do
        if ((10#${a[i]} != 10#${b[i]})); then
            ((10#${a[i]} > 10#${b[i]}))
            return
        fi
    done
    return 1
}

# The offered version is the service's text: it is not repeated in a message.
version_ok "$offered" || fail "the offered version is not four numbers"
version_ok "$installed" || fail "not a version: $installed"
[ -f "$package" ] || fail "no such package: $package"

# Only plain files and folders, all inside one top folder of the expected name.
types=$(LC_ALL=C tar -tvzf "$package" | cut -c1 | sort -u) || fail "not a readable package"
for type in $types; do
    case $type in
        -|d) ;;
        *) fail "the package holds links or special files" ;;
    esac
done
top=""
has_program=0
has_version_file=0
while IFS= read -r entry; do
    case $entry in
        /*|..|../*|*/..|*/../*) fail "unsafe name in the package: $entry" ;;
    esac
    first=${entry%%/*}
    [ -n "$top" ] || top=$first
    [ "$first" = "$top" ] || fail "the package holds more than one folder"
    [ "$entry" = "$top/$program" ] && has_program=1
    [ "$entry" = "$top/VERSION" ] && has_version_file=1
done < <(LC_ALL=C tar -tzf "$package")
case $top in
    "$program"-*) ;;
    *) fail "not an update package: $top" ;;
esac
version=${top#"$program"-}
version_ok "$version" || fail "not an update package: $top"
[ "$version" = "$offered" ] || fail "the package holds version $version, not the offered $offered"
newer_than "$version" "$installed" || fail "the package's version $version is not newer than the installed $installed"
[ "$has_program" -eq 1 ] || fail "the package holds no program"

staging=$(mktemp -d "$install_dir/.update.XXXXXX" 2>/dev/null) || fail "cannot write to $install_dir"
trap 'rm -rf "$staging"' EXIT
members=()
if [ "$check_only" -eq 1 ]; then
    # The program and the version file are all a check needs to unpack.
    members=("$top/$program")
    [ "$has_version_file" -eq 1 ] && members+=("$top/VERSION")
fi
tar -xzf "$package" -C "$staging" --no-same-owner "${members[@]}" 2>/dev/null || fail "cannot unpack the package"
new=$staging/$top
[ -f "$new/$program" ] && [ -x "$new/$program" ] || fail "the package holds no program"
if [ "$has_version_file" -eq 1 ]; then
    file_version=$(head -c 64 "$new/VERSION" | tr -d '[:space:]')
    [ "$file_version" = "$offered" ] || fail "the package's version file says $file_version, not the offered $offered"
fi
[ "$check_only" -eq 1 ] && exit 0

wait_for_program_to_quit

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
