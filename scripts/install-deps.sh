#!/usr/bin/env bash
# Installs the Debian packages the build, the program, the tests and the .deb need (as root or
# through sudo).
#   scripts/install-deps.sh            everything (scripts/test.sh), Wine's 32-bit part included
#   scripts/install-deps.sh --program  what the program needs; Wine and the cross compiler for its
#                                      DMXControl bridge (about 1 GB) only where Wine is already
#                                      installed, as it is where DMXControl runs (scripts/run.sh)
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-translations-l10n libx11-dev libfontconfig-dev fonts-dejavu-core fonts-dejavu-extra
  portaudio19-dev libsndfile1-dev libsamplerate0-dev libfftw3-dev
  zlib1g-dev libgif-dev libpng-dev libjpeg-dev
  xvfb xauth ccache
  dpkg-dev file
  libasound2-plugins
)
wine_packages=(g++-mingw-w64-x86-64 g++-mingw-w64-i686 wine64)
# Only for the tests: clang builds the fuzz targets of .ci/run, and the live-input tests start a
# private sound server of their own. PipeWire (Debian's desktop sound stack, its ALSA device
# included) everywhere but where PulseAudio is the desktop's server: pipewire-alsa conflicts with
# pulseaudio, and there the tests run against PulseAudio. PulseAudio itself is never installed
# here (it would give way to PipeWire's pulse server, or take the place of pipewire-alsa).
test_packages=(clang-14 libclang-rt-14-dev pulseaudio-utils)
if ! dpkg-query -W -f='${Status}' pulseaudio 2>/dev/null | grep -q "install ok installed"; then
  test_packages+=(pipewire wireplumber pipewire-pulse pipewire-alsa dbus-daemon)
fi
if [ "${1:-}" = "--program" ]; then
  if command -v wine64 >/dev/null || command -v wine >/dev/null || [ -x /usr/lib/wine/wine64 ]; then
    packages+=("${wine_packages[@]}")
  else
    echo "install-deps.sh: no Wine here, so not the DMXControl bridge's Wine and cross compiler (scripts/test.sh installs them)" >&2
  fi
elif [ $# -gt 0 ]; then
  echo "usage: scripts/install-deps.sh [--program]" >&2
  exit 2
else
  packages+=("${wine_packages[@]}" "${test_packages[@]}")
  # DMXControl is a 32-bit program: the 32-bit bridge tests need Wine's 32-bit part.
  if [ "$(dpkg --print-architecture)" = amd64 ]; then
    packages+=(wine32:i386)
  fi
fi
# Only some tests need these, and they skip without them, saying why; the rest is needed.
optional=("${wine_packages[@]}" "${test_packages[@]}" wine32:i386)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
# A machine that has just started is often still installing its updates: wait for apt's lock
# rather than fail (or, worse, leave a package out without a word).
apt=($sudo apt-get -o DPkg::Lock::Timeout=900 -y -qq --no-install-recommends)
if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  for _ in $(seq 60); do
    $sudo dpkg --add-architecture i386 && break
    sleep 5  # dpkg's own lock, which it does not wait for
  done
fi
"${apt[@]}" update || echo "install-deps.sh: apt-get update failed; installing from the package lists there are" >&2
# Everything in one step, before anything is built: the 32-bit part brings newer versions of the
# libraries it shares with the 64-bit one, which must not change under a build.
if "${apt[@]}" install "${missing[@]}"; then
  exit 0
fi
# Something cannot be had here: name it and why, and install the rest.
can=()
for p in "${missing[@]}"; do
  if why=$(LC_ALL=C "${apt[@]}" --simulate install "$p" 2>&1); then
    can+=("$p")
  else
    echo "install-deps.sh: $p cannot be installed here: $(grep -E '^E:|^ ' <<<"$why" | head -3 | tr -s ' \n' ' ')" >&2
    if [[ " ${optional[*]} " != *" $p "* ]]; then
      echo "install-deps.sh: $p is needed" >&2
      exit 1
    fi
    echo "install-deps.sh: the tests that need $p skip and say why" >&2
  fi
done
if [ ${#can[@]} -gt 0 ]; then
  "${apt[@]}" install "${can[@]}"
fi
