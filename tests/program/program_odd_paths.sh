#!/usr/bin/env bash
# Odd places for the program and its card file: an executable folder whose
# name is not valid UTF-8 still leads to the card file beside the executable,
# and a pipe where the card file should be gets an error box at once instead of
# hanging the program before any window.
# shellcheck source=scripts/program-lib.sh
source "$(dirname "$0")/../../scripts/program-lib.sh"
pt_init "$1"

main_title="澄岚名片管理系统"
pt_install namecards --demo

# The folder's name holds bytes that are no UTF-8; the program is started from
# another folder, so a path taken relative to the working folder finds nothing.
odd="$PT_DIR/名片"$'\xff\xfe'
mkdir "$odd"
mv "$PT_DIR/namecards" "$PT_DIR/Date" "$odd/"
mkdir "$PT_DIR/elsewhere"
pt_start bash -c 'cd "$1" && exec "$2"' _ "$PT_DIR/elsewhere" "$odd/namecards"
pt_wait_window "$main_title"
if xdotool search --onlyvisible --name '^Namecards$' >/dev/null 2>&1; then
    pt_fail "an error box came up although the card file is beside the executable"
fi
opened=$(for fd in /proc/"$PT_PID"/fd/*; do readlink "$fd"; done)
grep -qxF "$odd/Date/crm.mdb" <<<"$opened" ||
    pt_fail "the program does not hold the card file beside it open: $opened"
pt_focus
pt_key alt+x
pt_wait_exit
pt_expect_eq 0 "$PT_STATUS" "exit status in a folder with a non-UTF-8 name"

# A named pipe in place of the card file: the error box comes, then the window.
mkdir "$PT_DIR/pipe"
cp "$odd/namecards" "$PT_DIR/pipe/"
mkdir "$PT_DIR/pipe/Date"
mkfifo "$PT_DIR/pipe/Date/crm.mdb"
pt_start "$PT_DIR/pipe/namecards"
pt_wait_window "Namecards" 20
pt_focus
pt_key Return
pt_wait_window "$main_title"
pt_focus
pt_key alt+x
pt_wait_exit
pt_expect_eq 0 "$PT_STATUS" "exit status after the error about the pipe"
echo "PASS: $PT_NAME"
