#!/bin/sh
# namecards: starts the business-card program on the user's card file.
#
# With no arguments the card file is $XDG_DATA_HOME/namecards/crm.mdb (by
# default ~/.local/share/namecards/crm.mdb); when there is none yet, an empty
# one is made first. An existing file is never touched. Any arguments go to
# the program as they are: a card file of the user's choice, --help, --version.
set -eu

here=$(dirname "$(readlink -f "$0")")
lib="$here/../lib/namecards"

if [ "$#" -gt 0 ]; then
    exec "$lib/namecards" "$@"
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
