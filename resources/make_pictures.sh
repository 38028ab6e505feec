#!/usr/bin/env bash
# Remakes splash.jpg, logo_bg.jpg, logo_bg-rv.jpg, icone.png and icone-48.png beside this
# script from make_pictures.cpp. Needs the FLTK, libjpeg and libpng development packages, and
# an X server: DISPLAY as set, or a private Xvfb when none is.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"; [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true' EXIT
g++ -std=c++17 -O2 -Wall -Wextra -o "$work/make_pictures" "$here/make_pictures.cpp" \
  $(fltk-config --cxxflags --ldflags --use-images) -ljpeg -lpng
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 150 199); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -dpi 96 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    export DISPLAY=":$n"
    sleep 1
    break
  done
fi
"$work/make_pictures" "$here"
