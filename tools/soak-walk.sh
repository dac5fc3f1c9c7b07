#!/usr/bin/env bash
# The offline walk on the build's sample for SOAK_MINUTES (10 unless set) in a private X server
# on the software Vulkan driver, walked and turned by scripted key presses, printing the
# program's resident memory each minute. Once a minute it also opens and closes every page of
# the in-world menu, the map, the calendar, the bags and the chat line, so what they keep is
# measured too. Fails when the program ends early.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
minutes="${SOAK_MINUTES:-10}"
program="${QUILLMOOR:-$root/build/default/quillmoor}"
runtime="$(mktemp -d)"
home="$(mktemp -d)"
chmod 700 "$runtime"
trap 'rm -rf "$runtime" "$home"' EXIT
export XDG_RUNTIME_DIR="$runtime" LOCALAPPDATA="$home"
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy LP_NUM_THREADS=2
export VK_DRIVER_FILES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
exec xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp -noreset" bash -c '
  set -u
  "$3" --offline --packs "$1/build/default/sample" --windowed --width 640 --height 480 \
    >"$LOCALAPPDATA/out.txt" 2>"$LOCALAPPDATA/err.txt" &
  pid=$!
  rss() { awk "/VmRSS/ {print int(\$2 / 1024)}" "/proc/$pid/status" 2>/dev/null; }
  press() { xdotool key --window "$1" "$2"; sleep 1; }
  # The menu opens at its first entry; `down` steps reach the page, Return opens it and
  # `back` Escapes leave it: the map closes the menu as it opens, the other pages and the
  # logout confirmation go back to the menu, which one more closes.
  menu_page() {
    local window="$1" down="$2" back="$3"
    press "$window" Escape
    for _ in $(seq "$down"); do press "$window" Down; done
    press "$window" Return; sleep 1
    for _ in $(seq "$back"); do press "$window" Escape; done
  }
  pages() {
    local window="$1"
    # Map, settings, controls, macros, the logout confirmation.
    menu_page "$window" 1 1
    for down in 2 3 4 5; do menu_page "$window" "$down" 2; done
    # The map, calendar and bags keys, and the chat line, each open and closed again.
    for key in m l b; do press "$window" "$key"; sleep 1; press "$window" "$key"; done
    press "$window" Return; press "$window" Escape
  }
  # Walk ahead and turn in turns, a few seconds each, for the whole run; once a minute,
  # every page.
  keys() {
    local window last_pages=0
    while kill -0 "$pid" 2>/dev/null; do
      window="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)"
      if [[ -n "$window" ]]; then
        xdotool keydown --window "$window" w; sleep 4
        xdotool keydown --window "$window" a; sleep 1; xdotool keyup --window "$window" a
        sleep 3; xdotool keyup --window "$window" w; sleep 2
        if ((SECONDS - last_pages >= 60)); then
          pages "$window"
          last_pages=$SECONDS
        fi
      else
        sleep 1
      fi
    done
  }
  keys &
  keys_pid=$!
  echo "soak minute=0 rss_mb=$(rss)"
  for minute in $(seq 1 "$2"); do
    sleep 60
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "soak: the walk ended early" >&2; tail -n 20 "$LOCALAPPDATA/err.txt" >&2; kill "$keys_pid"; exit 1
    fi
    # Where the walk is: memory that grows with the loaded tiles is the content, not a leak.
    where="$(grep -a "^walk tick=" "$LOCALAPPDATA/out.txt" | tail -n 1 | grep -o "position=[^ ]*\|loaded_tile=[^ ]*" | tr "\n" " ")"
    echo "soak minute=$minute rss_mb=$(rss) $where"
  done
  kill "$pid" "$keys_pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
' soak "$root" "$minutes" "$program"
