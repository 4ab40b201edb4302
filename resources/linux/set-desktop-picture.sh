#!/bin/sh
# set-desktop-picture.sh FILE
#
# Sets the picture file FILE (an absolute path) as the picture of every desktop of the running desktop
# environment, through that desktop's own tool: gsettings for GNOME and its relatives, Plasma's
# scripting interface over D-Bus, xfconf-query for XFCE, and feh for a plain X session. The desktop is
# told by XDG_CURRENT_DESKTOP. The path is handed to each tool as one argument, or inside a file URI in
# which every character but the unreserved ones is percent-encoded, so blanks, quotes and backslashes
# reach the tool intact and can never become part of a command.
#
# Exit status: 0 when the tool took the picture; 1 when it failed or no tool is known for this session;
# 2 for a wrong call; 127 when the desktop's tool is missing ("TOOL not found (package PACKAGE)").

set -u
# Word splitting below splits lists of names; no word is ever taken as a pattern of file names.
set -f

fail() {
    echo "set-desktop-picture: $*" >&2
    exit 1
}

if [ "$#" -ne 1 ]; then
    echo "usage: set-desktop-picture.sh FILE" >&2
    exit 2
fi
file=$1
case $file in
    /*) ;;
    *) echo "set-desktop-picture: not an absolute path: $file" >&2; exit 2 ;;
esac
[ -f "$file" ] || fail "no such file: $file"

# need TOOL PACKAGE: the Debian package is named too, since it is what the user installs (xfconf-query
# comes with xfconf, gsettings with libglib2.0-bin).
need() {
    command -v "$1" >/dev/null 2>&1 || { echo "set-desktop-picture: $1 not found (package $2)" >&2; exit 127; }
}

# file:// URI of the path: unreserved characters and "/" stay, every other byte becomes %XX.
file_uri() {
    printf 'file://'
    printf '%s' "$1" | od -An -v -tx1 | awk '
        BEGIN {
            safe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~/"
            for (i = 1; i < 128; i++) {
                c = sprintf("%c", i)
                if (index(safe, c) > 0)
                    keep[sprintf("%02x", i)] = c
            }
        }
        {
            for (f = 1; f <= NF; f++) {
                if ($f in keep)
                    printf "%s", keep[$f]
                else
                    printf "%%%s", toupper($f)
            }
        }'
}

# A GVariant string literal; the URI holds no quote or backslash, the quotes only make it a string.
gvariant_string() {
    printf "'%s'" "$1"
}

set_gnome() {
    need gsettings libglib2.0-bin
    schema=$1
    uri=$(file_uri "$file")
    gsettings set "$schema" picture-uri "$(gvariant_string "$uri")" || fail "gsettings could not set $schema picture-uri"
    # The dark-style picture exists from GNOME 42 on; older desktops have only the one.
    if gsettings list-keys "$schema" 2>/dev/null | grep -qx 'picture-uri-dark'; then
        gsettings set "$schema" picture-uri-dark "$(gvariant_string "$uri")" || fail "gsettings could not set $schema picture-uri-dark"
    fi
}

set_mate() {
    need gsettings libglib2.0-bin
    # This key takes a path, not a URI. gsettings reads a value that does not parse as a GVariant and
    # does not start with a quote as the plain string it is, and an absolute path never parses as one.
    gsettings set org.mate.background picture-filename "$file" || fail "gsettings could not set org.mate.background"
}

set_plasma() {
    need dbus-send dbus
    uri=$(file_uri "$file")
    script="var all = desktops();
for (var i = 0; i < all.length; i++) {
    var d = all[i];
    d.wallpaperPlugin = 'org.kde.image';
    d.currentConfigGroup = ['Wallpaper', 'org.kde.image', 'General'];
    d.writeConfig('Image', '$uri');
}"
    dbus-send --session --print-reply --dest=org.kde.plasmashell /PlasmaShell \
        org.kde.PlasmaShell.evaluateScript "string:$script" >/dev/null || fail "Plasma did not take the script"
}

set_xfce() {
    need xfconf-query xfconf
    # Every monitor and workspace has a property of its own; set each one there is.
    properties=$(xfconf-query -c xfce4-desktop -l | grep '/last-image$') || fail "no XFCE backdrop property found"
    status=0
    # Property names hold no blanks or newlines.
    for property in $properties; do
        xfconf-query -c xfce4-desktop -p "$property" -s "$file" || status=1
    done
    [ "$status" -eq 0 ] || fail "xfconf-query could not set every backdrop"
}

set_x() {
    need feh feh
    feh --bg-fill "$file" || fail "feh could not set the picture"
}

# XDG_CURRENT_DESKTOP is a colon-separated list, most specific first; the first one known here wins.
desktops=$(printf '%s' "${XDG_CURRENT_DESKTOP:-}" | tr ':' ' ' | tr '[:upper:]' '[:lower:]')
for desktop in $desktops; do
    case $desktop in
        gnome | gnome-classic | gnome-flashback | ubuntu | unity | budgie | budgie-desktop | pantheon | pop | zorin)
            set_gnome org.gnome.desktop.background; exit 0 ;;
        x-cinnamon | cinnamon)
            set_gnome org.cinnamon.desktop.background; exit 0 ;;
        mate)
            set_mate; exit 0 ;;
        kde)
            set_plasma; exit 0 ;;
        xfce)
            set_xfce; exit 0 ;;
    esac
done

[ -n "${DISPLAY:-}" ] || fail "no known desktop (XDG_CURRENT_DESKTOP='${XDG_CURRENT_DESKTOP:-}') and no X display"
set_x
exit 0
