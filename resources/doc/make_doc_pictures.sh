#!/usr/bin/env bash
# Remakes the manual's screenshots beside this script (main-window.png, file-selector.png,
# colour-selector.png, launcher-icon.png, mode-sel.png, emoji-selector.png,
# symbol-selector.png) from the editor itself: a private Xvfb, a daemon in a private HOME on the
# debug port, keys typed with xdotool, windows taken with ImageMagick's import and cut down
# with convert. buffer-shape.png is a drawing: ../make_pictures.sh makes it.
#
#   resources/doc/make_doc_pictures.sh [path/to/quelm]     (default: build/quelm)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
exe=$(realpath "${1:-$top/build/quelm}")
convert=$(command -v convert-im6 || command -v convert)
work=$(mktemp -d)
daemon=
xvfb=
cleanup() {
  [ -n "$daemon" ] && kill "$daemon" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

for n in $(seq 150 199); do
  [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1280x800x24 -dpi 96 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=":$n"
  break
done
sleep 1
export HOME=$work/home
mkdir -p "$HOME" "$work/src"
cd "$work/src"

# The first run writes the configuration; a key is added for the colour chooser.
"$exe" -debug -daemon -no-splash -no-launch-icon >"$work/daemon.log" 2>&1 &
daemon=$!
sleep 2
kill "$daemon" 2>/dev/null || cat "$work/daemon.log" >&2
wait "$daemon" 2>/dev/null || true
daemon=
sed -i 's/^\^9 insert-numarg\\$/&\n@K insert-colour\\/' "$HOME/.quelmrc-debug"

cat >sample.c <<'EOF'
/* Counts the words of its standard input. */
#include <ctype.h>
#include <stdio.h>

int main(void) {
  int c, words = 0, inside = 0;
  while ((c = getchar()) != EOF) {
    if (isspace(c)) {
      inside = 0;
    } else if (!inside) {
      inside = 1;
      words++;
    }
  }
  printf("%d words\n", words);  // one line, then done
  return 0;
}
EOF
cat >notes.txt <<'EOF'
Things to do this week

- read the chapter on key tables again
- the colour of comments: #4a7f3c looks good
EOF
cat >colours.txt <<'EOF'
comment colour: #4a7f3c
EOF
cp sample.c sample-two.c

"$exe" -debug -daemon -no-splash >>"$work/daemon.log" 2>&1 &
daemon=$!
sleep 2

# The window of a file, once it shows.
window_of() {
  local id=""
  for _ in $(seq 50); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && break
    sleep 0.2
  done
  echo "$id"
}
keys() {
  xdotool windowfocus --sync "$1"
  shift
  xdotool key --delay 60 "$@"
  sleep 0.6
}
shot() {  # window id, output name, scale
  import -window "$1" "$work/shot.png"
  "$convert" "$work/shot.png" -resize "$3" -strip -colors 200 "$here/$2"
}

"$exe" -de -g 80x26+20+20 "$work/src/sample.c" "$work/src/notes.txt" >>"$work/daemon.log" 2>&1
main=$(window_of "sample.c|notes.txt")
[ -n "$main" ] || { echo "no editor window:" >&2; cat "$work/daemon.log" >&2; exit 1; }
sleep 1
keys "$main" shift+ctrl+p
keys "$main" Down Down Down Down Down Down Down Down End
shot "$main" main-window.png 80%

# The file prompt with its completion list.
keys "$main" ctrl+x ctrl+f
keys "$main" Tab
shot "$main" file-selector.png 80%
keys "$main" ctrl+g

# The mode list.
keys "$main" Escape m
keys "$main" Tab
shot "$main" mode-sel.png 80%
keys "$main" ctrl+g

# The emoji and symbol pickers, shown while their key is held.
picker() {  # modifier, output name
  xdotool windowfocus --sync "$main"
  xdotool keydown "$1" keydown Alt_R
  sleep 0.8
  shot "$main" "$2" 80%
  xdotool keyup Alt_R keyup "$1"
  sleep 0.5
}
picker ctrl emoji-selector.png
picker shift symbol-selector.png

# The colour chooser, on a line that names a colour.
"$exe" -de -g 60x8+700+40 "$work/src/colours.txt" >/dev/null 2>&1
col=$(window_of colours.txt)
sleep 1
keys "$col" ctrl+a ctrl+f ctrl+f ctrl+f ctrl+f ctrl+f ctrl+f ctrl+f ctrl+f ctrl+f ctrl+f ctrl+f ctrl+f ctrl+f ctrl+f ctrl+f ctrl+f alt+k
chooser=$(xdotool search --onlyvisible --name "colour" 2>/dev/null | grep -v "^$col\$" | tail -1 || true)
if [ -n "$chooser" ]; then
  shot "$chooser" colour-selector.png 100%
  xdotool windowfocus --sync "$chooser" key Escape
fi

# The launch icon in its corner of the screen, with a little of the screen around it.
import -window root "$work/root.png"
"$convert" "$work/root.png" -gravity SouthWest -crop 96x96+0+0 +repage -strip "$here/launcher-icon.png"
ls -l "$here"/*.png
