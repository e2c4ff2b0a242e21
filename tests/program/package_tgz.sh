#!/usr/bin/env bash
# The portable folder: built with cpack, unpacked, run from its own folder
# (started from elsewhere): it opens the card file beside it, which holds no
# cards.
# Arguments: the folder of the built executables, the build folder.
# shellcheck source=scripts/program-lib.sh
source "$(dirname "$0")/../../scripts/program-lib.sh"
pt_init "$1"
build=$2

pt_cpack TGZ "$build"
version=$PT_VERSION
archive="$PT_DIR/package/namecards-$version-Linux.tar.gz"
[[ -f $archive ]] || pt_fail "no $archive; made: $(ls "$PT_DIR/package")"
mkdir "$PT_DIR/unpacked"
tar -xzf "$archive" -C "$PT_DIR/unpacked" || pt_fail "tar could not unpack $archive"
folder="$PT_DIR/unpacked/namecards-$version-Linux"
pt_expect_eq "COPYING
Date
README
namecards
namecards-db" "$(cd "$folder" && LC_ALL=C ls -A)" "the unpacked folder"
cmp -s "$folder/COPYING" /usr/share/common-licenses/GPL-3 || pt_fail "COPYING is not the GPL version 3"
pt_expect_eq "crm.mdb" "$(ls -A "$folder/Date")" "the unpacked Date folder"
card_file="$folder/Date/crm.mdb"
pt_expect_eq 0 "$(sqlite3 "$card_file" "select count(*) from Dept")" "cards in the card file"
grep -q 'Date/crm.mdb' "$folder/README" || pt_fail "the README does not name the card file"

mkdir "$PT_DIR/elsewhere"
pt_start bash -c 'cd "$1" && exec "$2"' _ "$PT_DIR/elsewhere" "$folder/namecards"
pt_wait_window "澄岚名片管理系统"
pt_holds_open "$card_file" || pt_fail "the program does not have $card_file open"
if xdotool search --onlyvisible --name '^Namecards$' >/dev/null 2>&1; then
    pt_fail "an error box came up on the unpacked card file"
fi
pt_focus
pt_key alt+x
pt_wait_exit
pt_expect_eq 0 "$PT_STATUS" "exit status"
pt_expect_eq 0 "$(sqlite3 "$card_file" "select count(*) from Dept")" "cards after the run"
echo "PASS: $PT_NAME"
