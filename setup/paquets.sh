#!/usr/bin/env bash
# Installs the Debian packages one or more uses need; quiet and quick when
# everything is already there.
#   bash setup/paquets.sh [execution] [tests] [mesure]
# execution (the default): build and run the organiser.
# tests: what the test command adds (X server, window manager, a Wayland
#        compositor, sound server, fault injection, sanitizers, package
#        checks and Debian's package linter, two calendar readers, two
#        CalDAV servers, a CalDAV client and a sync tool (the bench's
#        floor), the accessibility bus, benchmarks kept building, a
#        secret store and a second client of it).
# mesure: what the bench command adds.
set -euo pipefail

execution=(
    build-essential cmake pkg-config
    qt6-base-dev qt6-multimedia-dev qt6-translations-l10n
    libsndfile1-dev libgl-dev libical-dev libfontconfig-dev libxcb1-dev
    fonts-liberation
    qtkeychain-qt6-dev
    calendar
)
tests=(
    xvfb xauth x11-utils xdotool imagemagick openbox
    weston xwayland qt6-wayland
    pulseaudio pulseaudio-utils sox
    faketime strace
    clang llvm libclang-rt-14-dev
    libbenchmark-dev
    desktop-file-utils appstream dpkg-dev fakeroot file man-db lintian devscripts
    python3-icalendar khal
    radicale xandikos python3-caldav vdirsyncer
    dbus at-spi2-core python3-pyatspi
    xfwm4 xfconf
    gnome-keyring libsecret-tools
)
mesure=(
    libbenchmark-dev xvfb xauth
    pulseaudio pulseaudio-utils
    radicale python3-caldav vdirsyncer
)

usages=("$@")
[ ${#usages[@]} -eq 0 ] && usages=(execution)
paquets=()
for usage in "${usages[@]}"; do
    case "$usage" in
        execution) paquets+=("${execution[@]}") ;;
        tests) paquets+=("${tests[@]}") ;;
        mesure) paquets+=("${mesure[@]}") ;;
        *) echo "usage inconnu : $usage (execution, tests ou mesure)" >&2; exit 2 ;;
    esac
done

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
