#!/usr/bin/env bash
# A private CardDAV server for tests: Debian's Radicale in a folder of its
# own, on 127.0.0.1 and a port the system picks, with htpasswd logins.
#
#   scripts/carddav-server.sh start FOLDER   make FOLDER, start the server in it
#   scripts/carddav-server.sh stop FOLDER    stop the server and delete FOLDER
#   scripts/carddav-server.sh url FOLDER     print the server's address
#
# The server writes every change through to disk: its folder is made under
# /dev/shm (memory) when there is one, else under $TMPDIR, and FOLDER becomes
# a link to it; stop deletes both. FOLDER holds the configuration, the logins (FOLDER/users, "name:password"
# lines, read at each login, so that a test adds its own user by appending a
# line), the stored address books (FOLDER/data) and the log. Each user may
# use only the collections under /NAME/. Starting a server that already runs
# leaves it running.
set -euo pipefail

die() {
    echo "carddav-server.sh: $*" >&2
    exit 1
}

[[ $# -eq 2 ]] || die "usage: carddav-server.sh start|stop|url FOLDER"
command=$1
folder=$2

running() {
    [[ -f $folder/pid ]] && kill -0 "$(cat "$folder/pid")" 2>/dev/null
}

case $command in
    start)
        command -v radicale >/dev/null ||
            die "radicale is not installed (scripts/install-deps.sh)"
        if running; then
            exit 0
        fi
        if [[ ! -e $folder ]]; then
            parent=/dev/shm
            [[ -d $parent && -w $parent ]] || parent=${TMPDIR:-/tmp}
            mkdir -p "$(dirname "$folder")"
            ln -s "$(mktemp -d "$parent/namecards-carddav.XXXXXX")" "$folder"
        fi
        mkdir -p "$folder/data"
        folder=$(cd "$folder" && pwd -P)
        : >>"$folder/users"
        cat >"$folder/config" <<CONFIG
[server]
hosts = 127.0.0.1:0
[auth]
type = htpasswd
htpasswd_filename = $folder/users
htpasswd_encryption = plain
[rights]
type = owner_only
[storage]
filesystem_folder = $folder/data
[web]
type = none
[logging]
level = info
CONFIG
        # Radicale logs the port it listens on; the system chose it.
        radicale --config "$folder/config" >"$folder/log" 2>&1 &
        echo $! >"$folder/pid"
        deadline=$((SECONDS + 30))
        until grep -q "Listening on" "$folder/log"; do
            running || die "radicale did not start: $(cat "$folder/log")"
            ((SECONDS < deadline)) || die "radicale did not listen within 30 s"
            sleep 0.1
        done
        port=$(sed -n "s/.*Listening on .*:\([0-9][0-9]*\).*/\1/p" "$folder/log" | head -n 1)
        [[ -n $port ]] || die "no port in radicale's log: $(cat "$folder/log")"
        echo "http://127.0.0.1:$port/" >"$folder/url"
        ;;
    stop)
        if running; then
            pid=$(cat "$folder/pid")
            kill "$pid"
            for _ in $(seq 50); do
                kill -0 "$pid" 2>/dev/null || break
                sleep 0.1
            done
            kill -9 "$pid" 2>/dev/null || true
        fi
        if [[ -L $folder ]]; then
            rm -rf -- "$(readlink -f "$folder")"
            rm -f -- "$folder"
        else
            rm -rf -- "$folder"
        fi
        ;;
    url)
        cat "$folder/url"
        ;;
    *)
        die "unknown command '$command'"
        ;;
esac
