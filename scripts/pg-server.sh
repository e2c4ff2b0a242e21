#!/usr/bin/env bash
# A private PostgreSQL server for tests and benchmarks: a throwaway cluster in
# a folder of its own, reached only through a Unix socket in that folder.
#
#   scripts/pg-server.sh start [FOLDER]   make the cluster if FOLDER holds none, start it
#   scripts/pg-server.sh stop FOLDER [fast|immediate]   stop it, keeping the cluster
#   scripts/pg-server.sh remove FOLDER    stop it and delete the folder
#   scripts/pg-server.sh conninfo FOLDER  libpq's key=value form for its superuser
#   scripts/pg-server.sh env FOLDER       PGHOST, PGPORT, PGUSER, PGDATABASE, for eval
#
# A socket's path must be short (at most 107 bytes), so the cluster lives in a
# new folder under $TMPDIR (or /tmp). When FOLDER does not exist, start makes
# that folder and FOLDER becomes a link to it; the other commands follow the
# link, and remove deletes both. Without FOLDER, start prints the new folder.
# Starting a server that already runs leaves it running. A server started with
# TMPDIR set to another server's folder lives inside it, and removing the
# outer one stops and removes it too: tests start their own servers so, and
# the cleanup of the test run ends them even after a test crashed.
#
# The server refuses to run as root. Run as root, the script runs the server as
# the account "postgres", which Debian's postgresql-common creates to run
# PostgreSQL servers: a dedicated account owns nothing else of ours, unlike
# "nobody", which other daemons share. NAMECARDS_PG_ACCOUNT names another
# account. Run as anyone else, the server runs as that user.
#
# The cluster's superuser is "postgres"; every local connection is trusted
# (the folder is readable only by the server's account and root), except for
# members of the role "password_login", who must give their password
# (SCRAM-SHA-256): tests of passwords make their roles members of it. fsync is
# off: a crash of the machine loses a throwaway cluster anyway.
set -euo pipefail

port=5432
superuser=postgres

die() {
    echo "pg-server.sh: $*" >&2
    exit 1
}

usage() {
    sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

bindir() {
    if [[ -n ${PG_BINDIR:-} ]]; then
        echo "$PG_BINDIR"
    elif [[ -x /usr/lib/postgresql/15/bin/initdb ]]; then
        echo /usr/lib/postgresql/15/bin
    else
        die "PostgreSQL 15 is not installed (scripts/install-deps.sh installs postgresql-15)"
    fi
}

# Runs a command as the server's account, in the server's folder.
as_server() {
    if [[ $(id -u) -eq 0 ]]; then
        local account=${NAMECARDS_PG_ACCOUNT:-postgres}
        (cd "$folder" && setpriv --reuid="$account" --regid="$account" --init-groups -- "$@")
    else
        (cd "$folder" && "$@")
    fi
}

# The folder the server lives in: FOLDER, or where the link FOLDER points.
resolve() {
    [[ -e $1 ]] || die "no server folder at '$1'"
    folder=$(readlink -f -- "$1")
}

make_folder() {
    local tmp=${TMPDIR:-/tmp}
    folder=$(mktemp -d "$tmp/namecards-pg.XXXXXX")
    if [[ $(id -u) -eq 0 ]]; then
        local account=${NAMECARDS_PG_ACCOUNT:-postgres}
        getent passwd "$account" >/dev/null ||
            die "no account '$account' to run the server as (installing postgresql-15 creates 'postgres')"
        chown "$account:" "$folder"
    fi
    chmod 700 "$folder"
    local socket="$folder/.s.PGSQL.$port"
    ((${#socket} <= 107)) || die "the socket path '$socket' is too long; set TMPDIR to a shorter folder"
}

running() {
    as_server "$(bindir)/pg_ctl" -D "$folder/data" status >/dev/null 2>&1
}

start() {
    local given=${1:-}
    if [[ -z $given ]]; then
        make_folder
    elif [[ -e $given ]]; then
        resolve "$given"
    else
        [[ ! -L $given ]] || rm -f -- "$given" # a link to a folder that is gone
        make_folder
        ln -s -- "$folder" "$given"
    fi
    local bin
    bin=$(bindir)
    if [[ ! -f $folder/data/PG_VERSION ]]; then
        as_server "$bin/initdb" -D "$folder/data" -U "$superuser" -A trust -E UTF8 \
            --locale=C.UTF-8 --no-sync >"$folder/initdb.log" 2>&1 ||
            die "initdb failed, see $folder/initdb.log"
        cat >"$folder/data/pg_hba.conf" <<'EOF'
# TYPE  DATABASE  USER             METHOD
local   all       +password_login  scram-sha-256
local   all       all              trust
EOF
        [[ $(id -u) -ne 0 ]] || chown "$(stat -c %U "$folder"):" "$folder/data/pg_hba.conf"
    fi
    if ! running; then
        as_server "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 60 \
            -o "-c listen_addresses='' -c unix_socket_directories='$folder' -c port=$port -c fsync=off" \
            start >/dev/null || die "the server did not start, see $folder/server.log"
    fi
    "$bin/psql" -X -q -h "$folder" -p "$port" -U "$superuser" -d postgres -v ON_ERROR_STOP=1 \
        -c "DO \$\$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'password_login')
            THEN CREATE ROLE password_login NOLOGIN; END IF; END \$\$" >/dev/null ||
        die "could not set up the server in $folder"
    [[ -n $given ]] || echo "$folder"
}

stop() {
    resolve "$1"
    local mode=${2:-fast}
    [[ $mode == fast || $mode == immediate ]] || usage
    if running; then
        as_server "$(bindir)/pg_ctl" -D "$folder/data" -m "$mode" -w -t 60 stop >/dev/null
    fi
}

remove() {
    local given=$1 top nested
    if [[ -e $given ]]; then
        resolve "$given"
        top=$folder
        for nested in "$top"/namecards-pg.*; do
            [[ ! -d $nested/data ]] || stop "$nested" immediate
        done
        [[ ! -d $top/data ]] || stop "$top" immediate
        rm -rf -- "$top"
    fi
    [[ ! -L $given ]] || rm -f -- "$given"
}

command=${1:-}
shift || true
case $command in
start)
    (($# <= 1)) || usage
    start "$@"
    ;;
stop)
    (($# == 1 || $# == 2)) || usage
    stop "$@"
    ;;
remove)
    (($# == 1)) || usage
    remove "$1"
    ;;
conninfo)
    (($# == 1)) || usage
    resolve "$1"
    echo "host=$folder port=$port user=$superuser dbname=postgres"
    ;;
env)
    (($# == 1)) || usage
    resolve "$1"
    printf 'export PGHOST=%q PGPORT=%s PGUSER=%s PGDATABASE=postgres\n' "$folder" "$port" "$superuser"
    ;;
*) usage ;;
esac
