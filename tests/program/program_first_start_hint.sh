#!/usr/bin/env bash
# The hint at a new user's first start: near the card list, the program says
# that a right click opens the card menu. The first key makes it go, and the
# user's settings (namecards.ini) remember it: the next start shows the list
# without it. The list is compared as pixels, each time with the focus in the
# window.
# shellcheck source=scripts/program-lib.sh
source "$(dirname "$0")/../../scripts/program-lib.sh"
pt_init "$1"

main_title="澄岚名片管理系统"
settings="$XDG_CONFIG_HOME/namecards/namecards.ini"
pt_install namecards

# The top of the window, where the card list is, as raw pixels.
card_list() {
    import -window "$PT_WINDOW" -crop 792x260+0+0 +repage rgb:- 2>/dev/null
}
list_is_not() {
    ! cmp -s <(card_list) "$1"
}

pt_start "$PT_DIR/namecards"
pt_wait_window "$main_title"
pt_focus
pt_settled_screenshot "$PT_DIR/with-hint.png"
card_list >"$PT_DIR/with-hint.rgb"
[[ ! -e $settings ]] || ! grep -q cardMenuSeen "$settings" ||
    pt_fail "the hint is remembered as seen before the user did anything"

pt_key shift
pt_wait_until "$PT_TIMEOUT" list_is_not "$PT_DIR/with-hint.rgb"
pt_settled_screenshot "$PT_DIR/without-hint.png"
card_list >"$PT_DIR/without-hint.rgb"
pt_wait_until "$PT_TIMEOUT" grep -q "cardMenuSeen=true" "$settings"
pt_key alt+x
pt_wait_exit
pt_expect_eq "0" "$PT_STATUS" "exit status"

# The second start shows the list as it was once the hint had gone.
pt_start "$PT_DIR/namecards"
pt_wait_window "$main_title"
pt_focus
pt_settled_screenshot "$PT_DIR/second-start.png"
cmp -s <(card_list) "$PT_DIR/without-hint.rgb" ||
    pt_fail "the second start does not show the list as it was after the first key"
pt_key alt+x
pt_wait_exit
