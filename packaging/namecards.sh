#!/bin/sh
# namecards: starts the business-card program on the user's card file.
#
# With no arguments the program opens the default connection when one is set:
# the first line "default=CONNECTION" of namecards/launcher.conf in
# $XDG_CONFIG_HOME (by default ~/.config), else in the folders of
# $XDG_CONFIG_DIRS (by default /etc/xdg), where an administrator sets it for
# everyone. CONNECTION is a team card database on a PostgreSQL server
# (postgresql://... or libpq's key=value pairs), or a card file; the rest of the
# line is taken as it is, spaces too. An empty "default=" in the user's own
# file sets the administrator's aside. The launcher only reads launcher.conf,
# never writes it. A password belongs in ~/.pgpass or the desktop keyring, not
# in this file; one given there anyway goes to the program, which takes it out
# of its arguments at start-up.
#
# Without a default connection the card file is
# $XDG_DATA_HOME/namecards/crm.mdb (by default ~/.local/share/namecards/crm.mdb);
# when there is none yet, an empty one is made first. An existing file is never
# touched. Any arguments go to the program as they are: a card file of the
# user's choice, --help, --version.
set -eu

here=$(dirname "$(readlink -f "$0")")
lib="$here/../lib/namecards"

if [ "$#" -gt 0 ]; then
    exec "$lib/namecards" "$@"
fi

# Prints the default connection of the first launcher.conf that sets one;
# fails when none does.
default_connection() {
    case ${XDG_CONFIG_HOME:-} in
        /*) set -- "$XDG_CONFIG_HOME" ;;
        *) set -- "${HOME:?namecards: HOME is not set}/.config" ;;
    esac
    old_ifs=$IFS
    IFS=:
    for folder in ${XDG_CONFIG_DIRS:-/etc/xdg}; do
        case $folder in /*) set -- "$@" "$folder" ;; esac
    done
    IFS=$old_ifs
    for folder in "$@"; do
        conf="$folder/namecards/launcher.conf"
        [ -r "$conf" ] || continue
        if grep -q '^[[:space:]]*default[[:space:]]*=' "$conf"; then
            sed -n 's/^[[:space:]]*default[[:space:]]*=[[:space:]]*//p' "$conf" |
                head -n 1 | sed 's/[[:space:]]*$//'
            return 0
        fi
    done
    return 1
}

if connection=$(default_connection) && [ -n "$connection" ]; then
    exec "$lib/namecards" -- "$connection"
fi

case ${XDG_DATA_HOME:-} in
    /*) data=$XDG_DATA_HOME ;;
    *) data=${HOME:?namecards: HOME is not set}/.local/share ;;
esac
card_file="$data/namecards/crm.mdb"
if [ ! -e "$card_file" ] && [ ! -L "$card_file" ]; then
    "$lib/namecards-db" create "$card_file" >/dev/null
fi
exec "$lib/namecards" -- "$card_file"
