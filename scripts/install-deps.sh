#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# Idempotent and quiet when everything is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  nlohmann-json3-dev
  # The fast reader of the portal's JSON replies.
  libsimdjson-dev
  # The origin and the serving peer of the download benchmarks.
  nginx-light
  libicu-dev
  libcurl4-openssl-dev zlib1g-dev
  libxml2-dev
  libsqlite3-dev
  libssl-dev
  libstrophe-dev
  # The XMPP wire's check of what a server sends, before the XMPP library parses it.
  libexpat1-dev
  libidn-dev
  libcpp-httplib-dev
  libmicrohttpd-dev
  libsdl2-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  # The playback core's deinterlacer of interlaced live channels.
  libavfilter-dev
  libcairo2-dev libpango1.0-dev fonts-wqy-microhei libgdk-pixbuf-2.0-dev
  ffmpeg curl iproute2
  prosody
  # The desktop's location service over D-Bus (GIO), and a private bus for its test.
  libglib2.0-dev dbus-daemon
  # The desktop's keyring (the Secret Service) for the keychain.
  libsecret-1-dev
  # The layout check of changed lines (scripts/check_format.sh).
  clang-format-14
  # The desktop window and its end-to-end test under a virtual X server.
  xvfb xdotool x11-apps imagemagick
  # The window player walk at a time of day of its choosing (ZV_WINDOW_NOW, e.g. just after midnight).
  faketime
  # The web view's HTML and CSS engine (drawn through our cairo/pango container).
  liblitehtml-dev
  # The skin's icon glyphs (an open icon font, Apache-2.0, shaped by ligature name).
  fonts-material-design-icons-iconfont
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

# The XMPP tests start their own server on loopback; the package's system
# service (on every address) is not wanted on a developer's machine.
for p in "${missing[@]}"; do
  if [ "$p" = prosody ]; then
    $SUDO systemctl disable --now prosody >/dev/null 2>&1 || $SUDO service prosody stop >/dev/null 2>&1 || true
    $SUDO update-rc.d prosody disable >/dev/null 2>&1 || true
  fi
done
