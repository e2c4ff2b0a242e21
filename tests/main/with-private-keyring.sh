#!/usr/bin/env bash
# Runs a keyring test on a session bus of its own: first with no Secret
# Service on the bus (NAMECARDS_KEYRING=absent), then with a
# gnome-keyring-daemon of its own, its login keyring made and unlocked in a
# temporary folder, stopped at the end (NAMECARDS_KEYRING=running). The test
# skips what does not fit the keyring it has. The user's own bus and keyring
# are never touched.
#   with-private-keyring.sh TEST_EXECUTABLE
set -euo pipefail
test=$1
here=$(dirname "$(readlink -f "$0")")

if [[ -z ${NAMECARDS_PRIVATE_BUS:-} ]]; then
    for tool in dbus-run-session dbus-send gnome-keyring-daemon; do
        command -v "$tool" >/dev/null || {
            echo "with-private-keyring.sh: $tool is not installed (scripts/install-deps.sh)" >&2
            exit 1
        }
    done
    NAMECARDS_PRIVATE_BUS=1 exec dbus-run-session --config-file="$here/private-session-bus.conf" \
        -- "$0" "$@"
fi

folder=$(mktemp -d)
daemon=
finish() {
    if [[ -n $daemon ]]; then
        kill "$daemon" 2>/dev/null || true
        wait "$daemon" 2>/dev/null || true
    fi
    rm -rf -- "$folder"
}
trap finish EXIT
mkdir -m 700 "$folder/home" "$folder/data" "$folder/run"
export HOME=$folder/home XDG_DATA_HOME=$folder/data XDG_RUNTIME_DIR=$folder/run
unset XDG_CURRENT_DESKTOP KDE_FULL_SESSION

NAMECARDS_KEYRING=absent "$test"

# --unlock reads the login keyring's password from standard input and makes
# the keyring, which becomes the default one.
printf 'keyring-test' | gnome-keyring-daemon --foreground --unlock --components=secrets \
    >"$folder/daemon.log" 2>&1 &
daemon=$!
service_running() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets | grep -q 'boolean true'
}
deadline=$((SECONDS + 30))
until service_running; do
    if ! kill -0 "$daemon" 2>/dev/null || ((SECONDS > deadline)); then
        echo "with-private-keyring.sh: gnome-keyring-daemon did not start:" >&2
        cat "$folder/daemon.log" >&2
        exit 1
    fi
    sleep 0.05
done
NAMECARDS_KEYRING=running "$test"
