#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Quiet and quick when everything is already there.
set -euo pipefail

paquets=(
    build-essential cmake pkg-config
    qt6-base-dev qt6-multimedia-dev qt6-translations-l10n
    libsndfile1-dev libgl-dev
    fonts-liberation
    xvfb xauth x11-utils xdotool imagemagick openbox
    pulseaudio pulseaudio-utils sox
    faketime strace time
    clang llvm libclang-rt-14-dev
    libbenchmark-dev hyperfine linux-perf valgrind heaptrack
    desktop-file-utils appstream dpkg-dev fakeroot file man-db
    calendar
)

manquants=()
for paquet in "${paquets[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$paquet" 2>/dev/null | grep -q "install ok installed"; then
        manquants+=("$paquet")
    fi
done
[ ${#manquants[@]} -eq 0 ] && exit 0

sudo_si_besoin=()
[ "$(id -u)" -ne 0 ] && sudo_si_besoin=(sudo)
echo "Installation de : ${manquants[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_si_besoin[@]}" apt-get update -qq
"${sudo_si_besoin[@]}" apt-get install -y -qq --no-install-recommends "${manquants[@]}" >/dev/null
