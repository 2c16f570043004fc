#!/usr/bin/env bash
# Installs every Debian package the program, its tests and its benchmarks need.
# Called by run.sh and test.sh; safe to run again (apt-get skips what is there).
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build ccache pkg-config git
  # libraries
  qt6-base-dev qt6-base-dev-tools qt6-pdf-dev qt6-translations-l10n libgl-dev
  libjpeg62-turbo-dev libturbojpeg0-dev liblcms2-dev libzxing-dev libpcre2-dev
  zlib1g-dev nlohmann-json3-dev libzip-dev libcurl4-openssl-dev
  libssh-dev libssl-dev libburn-dev libisofs-dev libx11-dev libxcb1-dev
  fonts-liberation2 libqt6svg6
  # TIFF and other formats for saving a picture
  qt6-image-formats-plugins
  # the card sound
  qt6-multimedia-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  openssh-server openssh-client python3 python3-pyftpdlib python3-openpyxl
  libimage-exiftool-perl exiv2 icc-profiles-free colord-data zint qrencode
  poppler-utils qpdf libxml2-utils xorriso golang-github-rwcarlsen-goexif-dev
  util-linux xvfb xauth libxtst-dev fp-compiler openssl genisoimage iproute2
  libjpeg-turbo-progs liblcms2-utils python3-pil libvips-tools imagemagick
  # a window manager on the tests' own X server: only a managed screen takes a
  # window out of its maximised state or puts a frame round a dialog
  openbox
  # barcode and partner import tests: workbook writers, XML tools
  libreoffice-calc-nogui xmlstarlet
  # a private CUPS scheduler with a cups-pdf queue for the printer defaults of order templates
  cups cups-client printer-driver-cups-pdf
  # fuzz targets (libFuzzer and the sanitizer runtimes of clang)
  clang libclang-rt-14-dev
  # update, barcode and order tests: archives made and checked by Info-ZIP
  zip unzip
  # card tests: GNU barcode (rendered by Ghostscript) and zbarimg as a second reader
  barcode ghostscript zbar-tools
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

# Another install may hold the package manager's locks: wait for it (up to
# FX_APT_WAIT seconds) instead of failing. apt waits for dpkg's lock by itself
# when told to; the lock of the package lists it does not, so that one is
# retried here.
WAIT="${FX_APT_WAIT:-900}"
APT=($SUDO apt-get -o DPkg::Lock::Timeout="$WAIT")
deadline=$((SECONDS + WAIT))
until err=$("${APT[@]}" update 2>&1 >/dev/null); do
  if ! grep -q 'Could not get lock\|Unable to lock' <<<"$err" || [ $SECONDS -ge $deadline ]; then
    echo "$err" >&2
    exit 1
  fi
  echo "install-deps: another package install is running; waiting ..." >&2
  sleep 5
done
"${APT[@]}" install -y --no-install-recommends "${missing[@]}"
