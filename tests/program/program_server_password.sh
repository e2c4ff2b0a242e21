#!/usr/bin/env bash
# A password in the connection string of a team's database, given on the
# command line or by the launcher from launcher.conf, never stays in the
# program's arguments: /proc/PID/cmdline, which every user of the machine can
# read (ps), names the connection without it while the program runs, and the
# program connects with it all the same. The launcher leaves launcher.conf as
# it was.
#   program_server_password.sh BIN_DIR TEAM_TABLE_TOOL LAUNCHER
# The test server's folder comes in NAMECARDS_PG_SERVER.
# shellcheck source=scripts/program-lib.sh
source "$(dirname "$0")/../../scripts/program-lib.sh"
pt_init "$1"
team_table=$2
launcher=$3
[[ -n ${NAMECARDS_PG_SERVER:-} ]] || pt_fail "NAMECARDS_PG_SERVER is not set"
command -v psql >/dev/null || pt_fail "psql is not installed (scripts/install-deps.sh)"

suffix=$(basename "$PT_DIR" | tr -dc 'a-zA-Z0-9' | tr '[:upper:]' '[:lower:]')
database=team_$suffix
role=colleague_$suffix
password="Sesame-$suffix"
host=$(readlink -f "$NAMECARDS_PG_SERVER")
server="host=$host port=5432 user=postgres"
finish() {
    psql -q "$server dbname=postgres" -c "drop database if exists $database with (force)" \
        -c "drop role if exists $role" >/dev/null 2>&1 || true
    _pt_cleanup
}
trap finish EXIT

psql -q "$server dbname=postgres" -c "create database $database" \
    -c "create role $role login password '$password' in role password_login" \
    >/dev/null || pt_fail "could not create the database and the role"
"$team_table" "$server dbname=$database" || pt_fail "could not create table Dept"
psql -qAtX "$server dbname=$database" -c "grant select, insert, update on Dept to $role" \
    >/dev/null || pt_fail "could not grant the role its rights"

connected() {
    [[ $(psql -qAtX "$server dbname=postgres" -c "select count(*) from pg_stat_activity
        where datname = '$database' and usename = '$role'") -ge 1 ]]
}
gone() {
    [[ $(psql -qAtX "$server dbname=postgres" -c "select count(*) from pg_stat_activity
        where datname = '$database' and usename = '$role'") -eq 0 ]]
}
# The running program's arguments, NULs as spaces, hold no password and still
# name the connection ($1: what they must hold).
check_arguments() {
    local arguments
    arguments=$(tr '\0' ' ' <"/proc/$PT_PID/cmdline")
    [[ $arguments != *"$password"* ]] ||
        pt_fail "the password shows in /proc/$PT_PID/cmdline: $arguments"
    [[ $arguments == *"$1"* ]] || pt_fail "the arguments no longer name the connection: $arguments"
}
run_and_check() {
    local named=$1
    shift
    pt_start "$@"
    pt_wait_window "澄岚名片管理系统"
    pt_wait_until "$PT_TIMEOUT" connected
    check_arguments "$named"
    pt_focus
    pt_key alt+x
    pt_wait_exit
    pt_expect_eq 0 "$PT_STATUS" "exit status"
    pt_wait_until "$PT_TIMEOUT" gone
}

pt_install namecards
uri="postgresql://$role:$password@/$database?host=$host"
run_and_check "postgresql://$role@/$database?host=$host" "$PT_DIR/namecards" "$uri"
run_and_check "user=$role dbname=$database" \
    "$PT_DIR/namecards" "host=$host user=$role password=$password dbname=$database"

# The launcher in the installed layout, its default connection the same URI.
mkdir -p "$PT_DIR/install/bin" "$PT_DIR/install/lib/namecards" "$PT_DIR/config/namecards"
cp "$launcher" "$PT_DIR/install/bin/namecards"
cp "$PT_DIR/namecards" "$PT_DIR/install/lib/namecards/namecards"
conf=$PT_DIR/config/namecards/launcher.conf
printf 'default=%s\n' "$uri" >"$conf"
cp "$conf" "$PT_DIR/launcher.conf.before"
run_and_check "postgresql://$role@/$database?host=$host" \
    env XDG_CONFIG_HOME="$PT_DIR/config" "$PT_DIR/install/bin/namecards"
cmp -s "$conf" "$PT_DIR/launcher.conf.before" || pt_fail "the launcher changed launcher.conf"
echo "PASS: $PT_NAME"
