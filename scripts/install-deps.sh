#!/usr/bin/env bash
# Installs, on Debian 12, the packages that building, running and testing
# namecards need, skipping those already installed. Uses sudo unless run as root.
#
#   scripts/install-deps.sh         everything: building, running, the tests, the
#                                   benchmarks and the packages (scripts/test.sh)
#   scripts/install-deps.sh --run   only what building and starting the program
#                                   needs, also without a display (scripts/run.sh)
set -euo pipefail

# Building the program and its tool, and running them.
run_packages=(
    build-essential cmake pkg-config      # compiler, CMake/CTest
    libuchardet-dev                       # encoding detection for import
    libicu-dev libopencc-dev              # the find and sort: case, width, pinyin order; traditional to simplified
    unicode-data libbz2-dev               # the find's pinyin table, made at build time from Unihan_Readings.txt.bz2
    mdbtools-dev libmdb3                  # MDB Tools' libmdb: reading Access (Jet) files
    mdbtools                              # mdb-export, mdb-tables: what the Access reader's tests compare with (configure looks for them)
    qt6-base-dev qt6-base-dev-tools       # Qt 6 Core, Gui, Widgets, Test; moc, uic
    qt6-qpa-plugins                       # the xcb and offscreen platforms
    libgl1-mesa-dev                       # OpenGL headers that Qt6Gui's CMake files look for
    libsqlite3-dev sqlite3                # the SQLite C library; the sqlite3 shell (the demo file's checks, program tests)
    libpq-dev                             # libpq, the PostgreSQL client library of the team card store
    qtkeychain-qt6-dev libsecret-1-0      # remembered server passwords in the desktop keyring (QtKeychain loads libsecret)
    fonts-noto-cjk fonts-liberation       # Chinese and Latin fonts
    fonts-wqy-microhei fonts-wqy-zenhei   # printing (a glyph for each character, so the PDF's text is right); the scanning benchmark's cards
    libtesseract-dev libleptonica-dev     # card recognition: Tesseract 5 over Leptonica's preparation
    libopencv-core-dev libopencv-imgproc-dev   # OpenCV's image processing: a card's outline in a photo, its perspective undone (only these two modules: libopencv-dev would bring every module and its GUI and video libraries)
    tesseract-ocr-chi-sim tesseract-ocr-eng tesseract-ocr-osd   # its Chinese, English and orientation models
    tesseract-ocr-script-hans                                  # the Han script model, a second reading of unsure Chinese lines
    libzxing-dev libqrencode-dev          # reading and making QR codes of cards
    libphonenumber-dev                    # phone numbers on cards: kinds and area codes' cities
    qt6-image-formats-plugins             # Qt reads TIFF and WebP pictures of cards
    librsvg2-bin                          # rsvg-convert: the icon's PNGs
    qt6-translations-l10n                 # Qt's own texts in Chinese (standard buttons, edit menus)
    fcitx5-frontend-qt6                   # typing Chinese through fcitx5 (IBus works through Qt's own plugin)
    xvfb xdotool x11-utils x11-xserver-utils imagemagick   # without a display: a screen of its own (with-xvfb.sh), the window found, its picture taken
)

# The tests, the benchmarks and the packages.
test_packages=(
    gnome-keyring dbus-daemon             # tests: a private keyring on a private session bus (dbus-run-session)
    postgresql-15                         # private PostgreSQL servers for tests and benchmarks (pg-server.sh)
    radicale                              # a private CardDAV server for the sync tests (carddav-server.sh); the program syncs with the user's own server
    curl                                  # program tests: the phone's side of the sync test (its address book and cards; python3 comes with radicale)
    xclip                                 # program tests: reading what a window copied
    poppler-utils                         # tests: pdftotext reads printed PDFs back; pdftoppm draws the guide's pictures of them
    openbox                               # a window manager, for runs that want one
    fonts-arphic-ukai fonts-arphic-uming fonts-dejavu-core
    fonts-noto-cjk-extra fonts-dejavu-extra   # the light, medium and black weights and the condensed faces the scanning benchmark's cards are set in
    dpkg-dev file                         # cpack -G DEB: dpkg-shlibdeps finds the dependencies
    desktop-file-utils appstream man-db   # checks of the desktop entry, metainfo, manual pages
    fcitx5 fcitx5-chinese-addons dbus     # program tests: a real pinyin input method on its own session bus
)

packages=("${run_packages[@]}")
case ${1:-} in
--run) ;;
'') packages+=("${test_packages[@]}") ;;
*)
    echo "usage: scripts/install-deps.sh [--run]" >&2
    exit 2
    ;;
esac

if ! command -v apt-get >/dev/null || ! command -v dpkg-query >/dev/null; then
    echo "install-deps.sh: this script needs Debian's apt-get and dpkg" >&2
    exit 1
fi
if [[ -r /etc/os-release ]]; then
    # shellcheck disable=SC1091
    . /etc/os-release
    if [[ ${ID:-} != debian || ${VERSION_ID:-} != 12 ]]; then
        echo "install-deps.sh: written for Debian 12, this is ${PRETTY_NAME:-unknown}; trying anyway" >&2
    fi
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
if [[ ${#missing[@]} -eq 0 ]]; then
    echo "install-deps.sh: all ${#packages[@]} packages are installed"
    exit 0
fi

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || {
        echo "install-deps.sh: missing ${missing[*]}; run as root or install sudo" >&2
        exit 1
    }
    sudo=(sudo)
fi
echo "install-deps.sh: installing ${missing[*]}"
"${sudo[@]}" apt-get update
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
