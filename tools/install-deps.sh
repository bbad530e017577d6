#!/bin/sh
# Installs every Debian package that building, running and testing Kelvor need.
# Idempotent and quiet: prints nothing when everything is already installed.
set -eu

PACKAGES="
cmake make ninja-build g++ pkg-config
libpcre2-dev liblua5.4-dev
qtbase5-dev qtbase5-dev-tools libqt5network5 libqt5gui5 libqt5widgets5
fonts-dejavu-core
openssl libssl-dev ca-certificates
xvfb xauth xdotool x11-utils x11-xserver-utils numlockx libxtst-dev imagemagick openbox xclip
clang libclang-rt-14-dev clang-format-14
tintin++ xterm
python3
dbus at-spi2-core python3-pyatspi libspeechd-dev speech-dispatcher
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
