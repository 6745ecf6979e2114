#!/usr/bin/env bash
# Installs what the build, the tests, the demo and the benchmarks need on Debian 12, as root or
# through sudo. Installs only what is missing, so a second run is quick.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ clang clang-format libclang-rt-14-dev pkg-config
  googletest libgtest-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev fonts-dejavu-core
  libattr1-dev
  xfsprogs
  mdbtools
  xvfb xauth xdotool xclip strace x11-utils imagemagick icewm
  python3 locales
  g++-mingw-w64-i686 mingw-w64-tools
  fuse3 sshfs openssh-server openssh-client samba smbnetfs iproute2
)
# 32-bit Windows programs run under Wine's 32-bit loader; the ADO binding's test reaches a SQLite
# file through Wine's ODBC, which loads the host's 32-bit driver manager and driver.
PACKAGES_I386=(wine wine32 libodbc2:i386 libodbcinst2:i386 libsqliteodbc:i386)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
need_i386=0
for p in "${PACKAGES_I386[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || { missing+=("$p"); need_i386=1; }
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ $need_i386 -eq 1 ] && ! dpkg --print-foreign-architectures | grep -q i386; then
    as_root dpkg --add-architecture i386
  fi
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

# The Windows build's tests run Wine under a German and an English locale.
available=$(locale -a 2>/dev/null || true)
generate=0
for l in de_DE.UTF-8 en_US.UTF-8; do
  grep -qix "${l%.UTF-8}.utf8" <<<"$available" && continue
  grep -qx "$l UTF-8" /etc/locale.gen 2>/dev/null || echo "$l UTF-8" | as_root tee -a /etc/locale.gen >/dev/null
  generate=1
done
if [ $generate -eq 1 ]; then as_root locale-gen >/dev/null; fi
