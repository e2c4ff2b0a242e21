#!/usr/bin/env bash
# The Debian package: built with cpack, unpacked with dpkg-deb into a
# temporary root, its files, fields, desktop entry, metainfo and manual pages
# checked with Debian's and freedesktop's own tools; then its launcher run with
# a fresh HOME makes the user's empty card file and opens it, and a second
# start opens the same file without touching it; a default connection set in
# the launcher's configuration opens a team database instead.
# Arguments: the folder of the built executables, the build folder, the tool
# that makes table Dept on a server. The test server's folder comes in
# NAMECARDS_PG_SERVER.
# shellcheck source=scripts/program-lib.sh
source "$(dirname "$0")/../../scripts/program-lib.sh"
pt_init "$1"
build=$2
team_table=$3
[[ -n ${NAMECARDS_PG_SERVER:-} ]] || pt_fail "NAMECARDS_PG_SERVER is not set"
for tool in dpkg-deb desktop-file-validate appstreamcli man psql; do
    command -v "$tool" >/dev/null || pt_fail "$tool is not installed (scripts/install-deps.sh)"
done

pt_cpack DEB "$build"
version=$PT_VERSION
deb="$PT_DIR/package/namecards_${version}_amd64.deb"
[[ -f $deb ]] || pt_fail "no $deb; made: $(ls "$PT_DIR/package")"
root="$PT_DIR/root"
dpkg-deb -x "$deb" "$root" || pt_fail "dpkg-deb -x failed"

for file in usr/bin/namecards usr/lib/namecards/namecards usr/lib/namecards/namecards-db; do
    [[ -f $root/$file && -x $root/$file ]] || pt_fail "$file is missing or not executable"
done
pt_expect_eq "$root/usr/lib/namecards/namecards-db" "$(readlink -f "$root/usr/bin/namecards-db")" \
    "what namecards-db on the path runs"
pt_expect_eq "namecards-db $version" "$("$root/usr/bin/namecards-db" --version | head -n 1)" \
    "namecards-db --version"
pt_expect_eq "namecards $version" "$("$root/usr/bin/namecards" --version | head -n 1)" \
    "the launcher's --version"
share="$root/usr/share"
for size in 16 22 24 32 48 64 128 256; do
    png="$share/icons/hicolor/${size}x$size/apps/namecards.png"
    [[ -f $png ]] || pt_fail "no $size px icon"
    pt_expect_eq "$size $size" "$(identify -format '%w %h' "$png")" "size of the $size px icon"
done
[[ -f $share/icons/hicolor/scalable/apps/namecards.svg ]] || pt_fail "no scalable icon"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    "$share/doc/namecards/copyright" || pt_fail "no machine-readable copyright file"
grep -qx 'License: GPL-3+' "$share/doc/namecards/copyright" || pt_fail "the copyright file names no GPL-3+"
[[ -s $share/doc/namecards/user-guide.md && -s $share/doc/namecards/images/main-window.png ]] ||
    pt_fail "the package carries no user guide with its pictures"
grep -q '/usr/share/common-licenses/GPL-3' "$share/doc/namecards/copyright" ||
    pt_fail "the copyright file does not point to the licence text"

depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libqt6gui6 libqt6core6 libsqlite3-0 libqt6keychain1 libc6; do
    [[ $depends =~ (^|, )${library}[\ ,] ]] || pt_fail "Depends lacks $library: $depends"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
for package in qt6-translations-l10n fcitx5-frontend-qt6 libsecret-1-0 tesseract-ocr-chi-sim \
    tesseract-ocr-osd tesseract-ocr-script-hans; do
    [[ $recommends == *"$package"* ]] || pt_fail "Recommends lacks $package: $recommends"
done
[[ -n $(dpkg-deb -f "$deb" Maintainer) ]] || pt_fail "no Maintainer"
grep -q '名片管理' <(dpkg-deb -f "$deb" Description) || pt_fail "the description has no Chinese name"

desktop=("$share"/applications/*.desktop)
[[ ${#desktop[@]} -eq 1 && -f ${desktop[0]} ]] || pt_fail "not one desktop entry: ${desktop[*]}"
desktop-file-validate "${desktop[0]}" || pt_fail "desktop-file-validate rejects ${desktop[0]}"
grep -qx 'Name=名片管理' "${desktop[0]}" || pt_fail "the desktop entry is not named 名片管理"
grep -qx 'Categories=Office;ContactManagement;' "${desktop[0]}" || pt_fail "desktop entry categories"
metainfo=("$share"/metainfo/*.metainfo.xml)
appstreamcli validate --no-net "${metainfo[0]}" >"$PT_DIR/appstream.log" 2>&1 ||
    pt_fail "appstreamcli rejects the metainfo: $(cat "$PT_DIR/appstream.log")"
pt_expect_eq "$(basename "${desktop[0]}")" \
    "$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "${metainfo[0]}")" \
    "the metainfo's launchable"
grep -q "<release version=\"$version\"" "${metainfo[0]}" || pt_fail "no release $version in the metainfo"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "${metainfo[0]}" ||
    pt_fail "the metainfo's project_license is not GPL-3.0-or-later"
for page in namecards namecards-db; do
    gz="$share/man/man1/$page.1.gz"
    [[ -f $gz ]] || pt_fail "no manual page $page(1)"
    warnings=$(man --warnings -l "$gz" 2>&1 >/dev/null)
    [[ -z $warnings ]] || pt_fail "man --warnings on $page(1): $warnings"
done

# First start, with a HOME of its own: the card file is made with no cards,
# and the program opens it.
home="$PT_DIR/home"
mkdir "$home"
card_file="$home/.local/share/namecards/crm.mdb"
main_title="澄岚名片管理系统"
pt_start env -u XDG_DATA_HOME HOME="$home" "$root/usr/bin/namecards"
pt_wait_window "$main_title"
[[ -f $card_file ]] || pt_fail "no card file $card_file"
pt_expect_eq 0 "$(sqlite3 "$card_file" "select count(*) from Dept")" "cards in the new card file"
pt_holds_open "$card_file" || pt_fail "the program does not have $card_file open"
if xdotool search --onlyvisible --name '^Namecards$' >/dev/null 2>&1; then
    pt_fail "an error box came up on the new card file"
fi
icons=$(xprop -id "$PT_WINDOW" _NET_WM_ICON)
for size in 16 48 128; do
    [[ $icons == *"Icon ($size x $size)"* ]] || pt_fail "the main window has no $size px icon"
done
pt_focus
pt_key alt+x
pt_wait_exit
pt_expect_eq 0 "$PT_STATUS" "exit status after the first start"

# Second start: the same file, as it was; a card added meanwhile stays.
sqlite3 "$card_file" "insert into Dept (Name, Dept, Del) values ('张三', '澄岚公司', '否')"
inode=$(stat -c %i "$card_file")
before=$(sha256sum <"$card_file")
pt_start env -u XDG_DATA_HOME HOME="$home" "$root/usr/bin/namecards"
pt_wait_window "$main_title"
pt_holds_open "$card_file" || pt_fail "the second start does not have $card_file open"
pt_focus
pt_key alt+x
pt_wait_exit
pt_expect_eq 0 "$PT_STATUS" "exit status after the second start"
pt_expect_eq "$inode" "$(stat -c %i "$card_file")" "the card file's inode after the second start"
pt_expect_eq "$before" "$(sha256sum <"$card_file")" "the card file after the second start"

# XDG_DATA_HOME, when set, holds the card file instead.
data="$PT_DIR/data"
pt_start env XDG_DATA_HOME="$data" HOME="$home" "$root/usr/bin/namecards"
pt_wait_window "$main_title"
pt_holds_open "$data/namecards/crm.mdb" || pt_fail "the card file is not in XDG_DATA_HOME"
pt_focus
pt_key alt+x
pt_wait_exit
pt_expect_eq 0 "$PT_STATUS" "exit status with XDG_DATA_HOME"

# A default connection that the administrator set for everyone (in
# XDG_CONFIG_DIRS, as libpq's key=value pairs with spaces): the launcher
# starts the program on the team database and makes no card file.
database=launcher_$(basename "$PT_DIR" | tr -dc 'a-zA-Z0-9' | tr '[:upper:]' '[:lower:]')
server="host=$(readlink -f "$NAMECARDS_PG_SERVER") port=5432 user=postgres"
finish() {
    psql -q "$server dbname=postgres" -c "drop database if exists $database with (force)" \
        >/dev/null 2>&1 || true
    _pt_cleanup
}
trap finish EXIT
psql -q "$server dbname=postgres" -c "create database $database" >/dev/null ||
    pt_fail "could not create the database"
"$team_table" "$server dbname=$database" || pt_fail "could not create table Dept"
team_home="$PT_DIR/team-home"
mkdir -p "$team_home" "$PT_DIR/xdg/namecards"
printf '# the team database\ndefault = %s dbname=%s\n' "$server" "$database" \
    >"$PT_DIR/xdg/namecards/launcher.conf"
connected() {
    [[ $(psql -qAtX "$server dbname=postgres" -c "select count(*) from pg_stat_activity
        where datname = '$database'") -ge 1 ]]
}
pt_start env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$team_home" \
    XDG_CONFIG_DIRS="$PT_DIR/nothing:$PT_DIR/xdg" "$root/usr/bin/namecards"
pt_wait_window "$main_title"
pt_wait_until "$PT_TIMEOUT" connected
[[ ! -e $team_home/.local/share/namecards ]] || pt_fail "the launcher made a card file"
pt_focus
pt_key alt+x
pt_wait_exit
pt_expect_eq 0 "$PT_STATUS" "exit status with a default connection"

# An empty default in the user's own file sets the administrator's aside:
# the user's card file is made and opened.
mkdir -p "$team_home/.config/namecards"
echo 'default=' >"$team_home/.config/namecards/launcher.conf"
pt_start env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$team_home" \
    XDG_CONFIG_DIRS="$PT_DIR/xdg" "$root/usr/bin/namecards"
pt_wait_window "$main_title"
pt_holds_open "$team_home/.local/share/namecards/crm.mdb" ||
    pt_fail "the user's empty default did not open the user's card file"
pt_focus
pt_key alt+x
pt_wait_exit
pt_expect_eq 0 "$PT_STATUS" "exit status with the default set aside"
echo "PASS: $PT_NAME"
