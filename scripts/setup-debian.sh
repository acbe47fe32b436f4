#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Wrenlow needs, then the
# front end's npm packages from the committed lockfile. Safe to run again. Run it as a normal user:
# root is needed only to install missing Debian packages, and is asked for through sudo then.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  # toolchain and C++ test tools
  build-essential cmake pkg-config ninja-build googletest libgtest-dev libgmock-dev libbenchmark-dev
  # the C++ formatter and linter of scripts/lint.sh (clang-tidy 19 reads g++ 12's <expected>)
  clang-format clang-tidy-19
  # checks the installed desktop entry
  desktop-file-utils
  # host libraries
  libgtk-3-dev libepoxy-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libsecret-1-dev
  libx11-dev libx11-xcb-dev libxi-dev libxtst-dev libxext-dev libxrandr-dev libxres-dev libxkbcommon-dev libbrotli-dev nlohmann-json3-dev libcurl4-openssl-dev libsodium-dev
  # build tools: the default window icon is decoded from icons/icon.ico
  libpng-dev
  # display, window manager and desktop services for tests
  xvfb xauth openbox xcompmgr x11-utils x11-xkb-utils xdotool dbus dbus-x11 gnome-keyring libsecret-tools
  # real program and browser drivers
  webkit2gtk-driver chromium chromium-driver
  # test media, camera plug-in, signatures, TLS test certificates
  ffmpeg libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base
  gstreamer1.0-plugins-good minisign openssl
  python3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# The machine image ships its own Node.js 20 with npm 11; Debian's npm package conflicts with it.
if ! command -v node >/dev/null 2>&1; then missing+=(nodejs npm); fi
if ((${#missing[@]})); then
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "setup: these Debian packages are missing: ${missing[*]}" >&2
      echo "setup: installing them needs root, and sudo is not installed. Install them as root" >&2
      echo "       (apt-get install ${missing[*]}), or install sudo, then run this again." >&2
      exit 1
    fi
    echo "setup: installing ${#missing[@]} Debian packages needs root; asking sudo" >&2
    as_root=(sudo)
  fi
  echo "setup: installing ${#missing[@]} Debian packages" >&2
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ ! -d "$here/web/node_modules" ] || [ "$here/web/package-lock.json" -nt "$here/web/node_modules/.package-lock.json" ]; then
  echo "setup: installing npm packages" >&2
  (cd "$here/web" && npm ci --no-audit --no-fund --loglevel=error)
fi
