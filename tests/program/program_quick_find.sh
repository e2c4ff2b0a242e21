#!/usr/bin/env bash
# The find box through a real pinyin input method: Ctrl+F opens it, pinyin
# typed into it and committed by fcitx5 narrows the list, and the count panel
# shows the number found; Escape lists every card again with its count, and
# the card found stays current. The count panel is read as pixels: the
# status bar is compared with that of the program over a card file holding
# exactly the number of cards the find should list. fcitx5 runs as in
# program_chinese_input.sh, on a private bus with a fresh configuration.
# shellcheck source=scripts/program-lib.sh
source "$(dirname "$0")/../../scripts/program-lib.sh"
pt_init "$1"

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

pt_install namecards
pt_sql "insert into Dept (Name, Dept, JPhone, JAddress, City, Del) values
    ('张三', '北方仪器公司', '010-62751234', '北京市海淀路5号', '北京', '否'),
    ('李四', '东海船舶', '021-55550000', '上海市浦东大道1号', '上海', '否'),
    ('王五', '南方电子厂', '020-87654321', '广州市天河路8号', '广州', '否')"
one_card="$PT_DIR/one.mdb"
"$PT_BIN/namecards-db" create "$one_card" >/dev/null || pt_fail "could not create $one_card"
sqlite3 "$one_card" "insert into Dept (Name, Dept, JPhone, JAddress, City, Del) values
    ('赵六', '西山书店', '010-88886666', '北京市西山路1号', '北京', '否')"

main_title="澄岚名片管理系统"

# The status bar: the bottom 19 rows of the main window, as raw pixels.
status_bar() {
    local geometry width height
    geometry=$(xdotool getwindowgeometry --shell "$1")
    width=$(sed -n 's/^WIDTH=//p' <<<"$geometry")
    height=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
    import -window "$1" -crop "${width}x19+0+$((height - 19))" +repage rgb:- 2>/dev/null
}
status_bar_is() {
    cmp -s <(status_bar "$1") "$2"
}

# The status bar of a list of one card.
pt_start "$PT_DIR/namecards" "$one_card"
pt_wait_window "$main_title"
pt_settled_screenshot "$PT_DIR/one.png"
status_bar "$PT_WINDOW" >"$PT_DIR/one-card.rgb"
pt_focus "$PT_WINDOW"
pt_key alt+x
pt_wait_exit "$PT_TIMEOUT"

pt_start "$PT_DIR/namecards"
pt_wait_window "$main_title"
main=$PT_WINDOW
pt_settled_screenshot "$PT_DIR/three.png"
status_bar "$main" >"$PT_DIR/three-cards.rgb"
cmp -s "$PT_DIR/one-card.rgb" "$PT_DIR/three-cards.rgb" &&
    pt_fail "the status bar does not tell one card from three"
pt_focus "$main"
pt_wait_until "$PT_TIMEOUT" im_contexts_grouped 1

pt_key ctrl+f
pinyin on
type_pinyin beijing # 北京: the city and address of 张三 alone
pinyin off
pt_wait_until "$PT_TIMEOUT" status_bar_is "$main" "$PT_DIR/one-card.rgb"

pt_key Escape
pt_wait_until "$PT_TIMEOUT" status_bar_is "$main" "$PT_DIR/three-cards.rgb"

# The card found is still the current one: Modify and Save change it.
pt_key alt+m End
pt_type "1"
pt_key alt+s
changed() {
    [[ $(pt_sql "select group_concat(Name) from Dept where Name like '%1'") == "张三1" ]]
}
pt_wait_until "$PT_TIMEOUT" changed

pt_focus "$main"
pt_key alt+x
pt_wait_exit "$PT_TIMEOUT"
pt_expect_eq 0 "$PT_STATUS" "exit status"
