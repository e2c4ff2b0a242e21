# shellcheck shell=bash
# A real pinyin input method for a program test, sourced after pt_init: fcitx5
# on a private session bus with a fresh configuration and data folder in
# which pinyin is the second engine of the group (`pinyin on` switches it on),
# and the helpers that wait until fcitx5 takes the program's keys
# (wait_im_takes_keys, im_contexts_grouped N) and type pinyin committing the
# first candidate (type_pinyin TEXT). fcitx5 and its bus are stopped at exit.

for tool in fcitx5 fcitx5-remote dbus-daemon dbus-send; do
    command -v "$tool" >/dev/null || pt_fail "$tool is not installed (scripts/install-deps.sh)"
done

BUS_PID=
IM_PID=
# fcitx5 first, waiting until it has written its configuration and ended,
# then its bus: the temporary folder is removed after both.
stop_input_method() {
    if [[ -n $IM_PID ]]; then
        kill "$IM_PID" 2>/dev/null || true
        wait "$IM_PID" 2>/dev/null || true
    fi
    if [[ -n $BUS_PID ]]; then
        kill "$BUS_PID" 2>/dev/null || true
        while kill -0 "$BUS_PID" 2>/dev/null; do sleep 0.1; done
    fi
}
trap 'stop_input_method; _pt_cleanup' EXIT

export HOME=$PT_DIR/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share
export XDG_CACHE_HOME=$HOME/.cache XDG_RUNTIME_DIR=$HOME/run
mkdir -p "$XDG_CONFIG_HOME/fcitx5" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
cat >"$XDG_CONFIG_HOME/fcitx5/profile" <<'PROFILE'
[Groups/0]
Name=Default
Default Layout=us
DefaultIM=pinyin

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=pinyin
Layout=

[GroupOrder]
0=Default
PROFILE

# One input state for every window: pinyin switched on in the main window is
# still on in a query window opened later.
cat >"$XDG_CONFIG_HOME/fcitx5/config" <<'CONFIG'
[Behavior]
ShareInputState=All
CONFIG

bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) ||
    pt_fail "could not start a session bus"
BUS_PID=$(sed -n 2p <<<"$bus")
export DBUS_SESSION_BUS_ADDRESS
DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$bus")

fcitx5 --disable=wayland,waylandim,kimpanel,notificationitem,notifications >"$PT_DIR/fcitx5.log" 2>&1 &
IM_PID=$!
# Ready once it answers on the bus and has loaded the pinyin engine, which it
# does in the background after start-up; keys sent before go past it. Nothing
# calls it before it owns its name on the bus: a call to the name while nobody
# owns it makes the bus start a second fcitx5 from the system's service file.
im_owns_name() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.fcitx.Fcitx5 2>/dev/null |
        grep -q 'boolean true'
}
im_ready() {
    im_owns_name && fcitx5-remote >/dev/null 2>&1 &&
        grep -q 'Loaded addon pinyin' "$PT_DIR/fcitx5.log"
}
pt_wait_until "$PT_TIMEOUT" im_ready

export QT_IM_MODULE=fcitx

# Switches pinyin on (-o) or off (-c) and waits until fcitx5 reports the state
# (2 active, 1 inactive). The switch acts on the input context that has the
# focus, which the program creates when a window of it first takes the focus,
# so it is repeated until it holds.
switched() {
    fcitx5-remote "$1" >/dev/null 2>&1
    [[ $(fcitx5-remote 2>/dev/null) == "$2" ]]
}
pinyin() {
    case $1 in
        on) pt_wait_until "$PT_TIMEOUT" switched -o 2 ;;
        off) pt_wait_until "$PT_TIMEOUT" switched -c 1 ;;
    esac
}

# True when fcitx5 takes keys from the program: the program's focused input
# context has told fcitx5 that the control with the focus accepts input-method
# text (capability bit 40, "disable", clear). Until then keys go past it.
im_debug_info() {
    dbus-send --session --print-reply --dest=org.fcitx.Fcitx5 /controller \
        org.fcitx.Fcitx.Controller1.DebugInfo 2>/dev/null
}
im_takes_keys() {
    local cap
    cap=$(im_debug_info | sed -n 's/.*program:namecards .*cap:\([0-9a-f]*\) focus:1.*/\1/p' |
        head -n 1)
    [[ -n $cap ]] && (((16#$cap >> 40 & 1) == 0))
}
wait_im_takes_keys() {
    local deadline=$((SECONDS + PT_TIMEOUT))
    until im_takes_keys; do
        if ((SECONDS >= deadline)); then
            im_debug_info >&2
            pt_fail "fcitx5 takes no keys from the control with the focus"
        fi
        sleep 0.1
    done
}

# True when fcitx5 has put at least $1 input contexts of the program, and every
# one of them, into the X display's focus group. The program creates a context
# for each of its windows when that window first takes the focus, and then
# names it to fcitx5 for the group over X, apart from the context's own
# messages on the bus: the move into the group, which comes when fcitx5 gets to
# it, takes the focus from the context. Only a focus given after the move stays.
im_contexts_grouped() {
    im_debug_info | awk -v wanted="$1" '
        /Input Context without group/ { loose = 1 }
        /program:namecards / { if (loose) ungrouped++; else grouped++ }
        END { exit !(grouped >= wanted && ungrouped == 0) }'
}

# Types pinyin as keys and commits the first candidate with space.
type_pinyin() {
    wait_im_takes_keys
    xdotool type --delay 60 -- "$1"
    pt_key space
}
