#!/usr/bin/env bash
# Starts the desktop program on a virtual screen with a fresh data folder, walks through
# splash, main window, about window, options (all tabs), login and a backup, and saves a
# screenshot of each step; then draws the pictures of the in-program manual (every window
# the help pages show, over a small made-up ledger).
# Usage: scripts/screenshots.sh [OUTPUT_FOLDER]. Without a folder the pictures go where the
# repository keeps them: the manual's into resources/help/bilder, the README's into
# docs/bilder (the rest of the walk into build/screenshots).
# Needs xvfb-run, xdotool, openbox (window frames as on a desktop) and ImageMagick's import
# (scripts/setup.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
OUT=$(realpath -m "${1:-build/screenshots}")
MANUAL=$(realpath -m "${1:-resources/help/bilder}")
BIN=${TESSAREL_BIN:-$ROOT/build/src/tessarel}
[ -x "$BIN" ] || { echo "Programm fehlt: $BIN (zuerst scripts/build.sh)" >&2; exit 1; }
mkdir -p "$OUT"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export HOME="$WORK/home" XDG_DATA_HOME="$WORK/home/.local/share" LANG=de_DE.UTF-8
mkdir -p "$HOME/Documents"

cat > "$WORK/walk.sh" <<'WALK'
#!/usr/bin/env bash
set -u
shot() { sleep "${2:-1}"; import -window root "$OUT/$1.png"; echo "  $1.png"; }
# A window manager draws title bars and places dialogs as a desktop would.
if command -v openbox >/dev/null; then openbox --sm-disable & WM=$!; sleep 1; fi
# Clicks at a point given relative to the main window's top left corner.
click_main() {
    eval "$(xdotool search --name '^Tessarel V4.26$' getwindowgeometry --shell | head -3)"
    xdotool mousemove $((X + $1)) $((Y + $2)) click 1
}
wait_window() { for _ in $(seq 50); do xdotool search --name "$1" >/dev/null 2>&1 && return 0; sleep 0.2; done; return 1; }

# First start: splash, main window, options with the login switched on.
"$BIN" & PID=$!
shot 01-splash 3
wait_window '^Tessarel V4.26$'; xdotool mousemove 1 1; shot 02-hauptfenster 7
click_main 391 405                         # Information
shot 02-information
xdotool key Return                         # OK
click_main 58 405                          # Einstellungen
wait_window '^Einstellungen$'; shot 03-einstellungen-sicherheit
xdotool key space Tab; xdotool type --delay 40 "Chef"
xdotool key Tab; xdotool type --delay 40 "geheim"
xdotool key Tab; xdotool type --delay 40 "geh"
shot 04-einstellungen-passwortfehler
xdotool type --delay 40 "eim"
for tab in vorgaben drucken logos; do xdotool key ctrl+Tab; shot "05-einstellungen-$tab"; done
xdotool key Return                          # Ok
sleep 1
# Backup with a large file so that the progress window stays up for a moment.
head -c 150000000 /dev/urandom > "$XDG_DATA_HOME/Tessarel/Prints/Lager/gross.bin"
click_main 162 405                         # Datensicherung
sleep 1; shot 06-frage-datensicherung 0
xdotool key shift+Tab space                # "Ja" (the question's default is "Nein")
sleep 1; shot 07-speichern-unter 0
xdotool key Return
shot 08-datensicherung-fortschritt 2
sleep 15; shot 09-datensicherung-fertig 0
xdotool key Return
sleep 1; kill $PID; wait $PID 2>/dev/null
rm -f "$XDG_DATA_HOME/Tessarel/Prints/Lager/gross.bin"

# Second start: the login asks first.
"$BIN" & PID=$!
wait_window '^Anmeldung$'; sleep 1
xdotool type --delay 40 "chef"; xdotool key Tab; xdotool type --delay 40 "falsch"
shot 10-anmeldung; xdotool key Return
shot 11-anmeldung-fehler
kill $PID; wait $PID 2>/dev/null
[ -n "${WM:-}" ] && kill "$WM" 2>/dev/null
WALK
chmod +x "$WORK/walk.sh"
echo "Bildschirmfotos nach $OUT:"
OUT="$OUT" BIN="$BIN" xvfb-run -a -s "-screen 0 1024x768x24" "$WORK/walk.sh"
if [ -z "${1:-}" ]; then
    mkdir -p docs/bilder
    cp "$OUT/02-hauptfenster.png" "$OUT/03-einstellungen-sicherheit.png" docs/bilder/
fi

echo "Bilder des Handbuchs nach $MANUAL:"
cmake --build build --target help_pictures >/dev/null
TESSAREL_PICTURES="$MANUAL" LANG=de_DE.UTF-8 build/tests/help_pictures --gtest_brief=1
