#!/usr/bin/env bash
# The program's command line: --version and --help without a display, a card
# file named by a relative path, a missing one, and usage errors.
# shellcheck source=scripts/program-lib.sh
source "$(dirname "$0")/../../scripts/program-lib.sh"
pt_init "$1"

main_title="澄岚名片管理系统"
pt_install namecards
rm "$(pt_card_file)"

# Answered with no display at all: the version, then the copyright and the
# licence.
for program in namecards namecards-db; do
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$PT_BIN/$program" --version) ||
        pt_fail "$program --version failed"
    [[ ${out%%$'\n'*} =~ ^$program\ [0-9]+\.[0-9]+\.[0-9]+$ ]] ||
        pt_fail "$program --version printed '$out'"
    grep -qx 'License GPL-3.0-or-later: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.' \
        <<<"$out" || pt_fail "$program --version names no licence: '$out'"
done
pt_expect_eq "$(env -u DISPLAY "$PT_BIN/namecards" --version)" \
    "namecards ${out#namecards-db }" "the version of both programs"
help=$(env -u DISPLAY "$PT_DIR/namecards" --help) || pt_fail "--help failed"
[[ $help == "Usage: namecards [CARD_FILE]"* ]] || pt_fail "--help printed '$help'"

# A card file given by a path relative to the working folder, with no card
# file beside the executable: opened, no error box.
mkdir "$PT_DIR/my cards"
"$PT_BIN/namecards-db" create "$PT_DIR/my cards/名片.db" --demo >/dev/null
pt_start "$PT_DIR/namecards" "my cards/名片.db"
pt_wait_window "$main_title"
pt_holds_open "$PT_DIR/my cards/名片.db" || pt_fail "the named card file is not open"
if xdotool search --onlyvisible --name '^Namecards$' >/dev/null 2>&1; then
    pt_fail "an error box came up on the named card file"
fi
pt_focus
pt_key alt+x
pt_wait_exit
pt_expect_eq 0 "$PT_STATUS" "exit status with a named card file"

# A missing card file: the error box, then the window; the file is not made.
pt_start "$PT_DIR/namecards" "$PT_DIR/none.mdb"
pt_wait_window "Namecards"
pt_focus
pt_key Return
pt_wait_window "$main_title"
pt_focus
pt_key alt+x
pt_wait_exit
pt_expect_eq 0 "$PT_STATUS" "exit status with a missing card file"
[[ ! -e $PT_DIR/none.mdb ]] || pt_fail "the missing card file was made"

# Usage errors: a box captioned with the title, the usage on stderr, and 2.
for arguments in "a.mdb b.mdb" "--frobnicate" "-- a.mdb b.mdb"; do
    read -ra words <<<"$arguments"
    pt_start "$PT_DIR/namecards" "${words[@]}"
    pt_wait_window "Namecards"
    pt_focus
    pt_key Return
    pt_wait_exit
    pt_expect_eq 2 "$PT_STATUS" "exit status of 'namecards $arguments'"
    grep -q '^Usage: namecards' "$PT_DIR/program.log" || pt_fail "no usage on stderr for '$arguments'"
done
echo "PASS: $PT_NAME"
