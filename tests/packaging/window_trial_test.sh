#!/usr/bin/env bash
# The Windows package as its users meet it, through its window on Qt's Windows platform. The
# installer runs silently into a Wine prefix of its own; the window trial (the demo on its sample
# catalogue, with a title holding a Japanese word and an emoji) is copied beside the installed
# launcher, so that it runs on the installed Qt libraries and plugins. With the machine's fonts,
# a colour emoji font among them, it is started BRIXTANE_WINDOW_STARTS times (default 10): every start must show
# its window, and a click on the close button must end it, with status 0 and its folder removed.
# The last start is driven further with real clicks and keys, each step checked on the prefix's
# disk: Install of Pulse Monitor (program and version file there, the installer gone), Launch
# (the program notes its start), the uninstall button and Y in the "Confirm Uninstall" box (the
# folder gone), then the close button.
# Usage: window_trial_test.sh <installer.exe> <window_trial.exe>
# Needs wine, xdotool and Xvfb: the trial runs on an X display of its own.
set -euo pipefail
package=$1
trial=$2
starts=${BRIXTANE_WINDOW_STARTS:-10}
[ -f "$package" ] || { echo "FAIL: no package at $package"; exit 1; }
[ -f "$trial" ] || { echo "FAIL: no window trial at $trial"; exit 1; }
[ -f /usr/share/fonts/truetype/noto/NotoColorEmoji.ttf ] ||
    { echo "FAIL: no colour emoji font on this machine (fonts-noto-color-emoji)"; exit 1; }

# shellcheck source=../wine_prefix.sh
source "$(dirname "$0")/../wine_prefix.sh"
export no_proxy=127.0.0.1,localhost NO_PROXY=127.0.0.1,localhost
# Qt's Windows platform with the system's fonts, whatever the suite around this test sets.
unset WINEPATH WINEQT_QPA_PLATFORM WINEQT_QPA_FONTDIR
trial_pid=
end_trial() { if [ -n "$trial_pid" ]; then kill "$trial_pid" 2>/dev/null || true; fi; }
before_cleanup=end_trial
fail() {
    echo "FAIL: $*"
    if [ -f "$work/trial.out" ]; then
        echo "--- the window trial's output"
        tr -d '\r' <"$work/trial.out"
    fi
    exit 1
}

# Waits up to $1 tenths of a second for the command after it to succeed, while the trial runs.
wait_for() {
    local tenths=$1
    shift
    for _ in $(seq 1 "$tenths"); do
        "$@" && return 0
        [ -z "$trial_pid" ] || kill -0 "$trial_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
output_has() { tr -d '\r' <"$work/trial.out" | grep -q "$1"; }
# Wine reports a crash on the program's output, then keeps the program waiting for a debugger.
crashed() { output_has '^wine: Unhandled'; }
shown_or_crashed() { output_has '^shown$' || crashed; }
refreshed() { [ "$(tr -d '\r' <"$work/trial.out" | grep -c '^Refreshing all cards')" -ge "$1" ]; }
point() { tr -d '\r' <"$work/trial.out" | awk -v name="$1" '$1 == "point" && $2 == name { print $3, $4 }'; }
window_shown() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
click() {
    local xy
    xy=$(point "$1")
    [ -n "$xy" ] || fail "no screen point for $1"
    # shellcheck disable=SC2086
    xdotool mousemove --sync $xy click 1
}

make_wine_prefix window own_display
# The demo's servers may trust their certificate authority in this prefix's Root store.
touch "$WINEPREFIX/brixtane-throwaway-prefix"

echo "Installing $(basename "$package") with /S"
wine "$package" /S || fail "the installer exited with status $?"
wineserver -w
bin="$WINEPREFIX/drive_c/Program Files/Brixtane Launcher/bin"
[ -f "$bin/platforms/qwindows.dll" ] || fail "not installed: bin/platforms/qwindows.dll"
cp "$trial" "$bin/window_trial.exe"
wine_trial="C:\\Program Files\\Brixtane Launcher\\bin\\window_trial.exe"

# Starts the trial and waits for its window; sets trial_pid and demo (its folder, on this side).
start_trial() {
    : >"$work/trial.out"
    wine "$wine_trial" >"$work/trial.out" 2>&1 &
    trial_pid=$!
    wait_for 1200 shown_or_crashed || fail "start $1: the window trial showed no window"
    if crashed; then fail "start $1: the window trial crashed"; fi
    output_has '^style minimize box yes, system menu yes$' ||
        fail "start $1: the window lacks the minimise box or the system menu"
    wait_for 300 window_shown 'Brixtane Launcher' || fail "start $1: no visible window"
    local folder
    folder=$(tr -d '\r' <"$work/trial.out" | sed -n 's/^Demo folder: //p' | head -1)
    [ -n "$folder" ] || fail "start $1: the demo named no folder"
    demo=$(winepath -u "$folder" 2>/dev/null)
    [ -d "$demo" ] || fail "start $1: no demo folder at $demo"
}

# Clicks the close button and expects the trial to end with status 0, its folder removed.
close_trial() {
    click close
    local status=0
    wait "$trial_pid" || status=$?
    trial_pid=
    [ "$status" -eq 0 ] || fail "start $1: ended with status $status after the close button"
    [ ! -e "$demo" ] || fail "start $1: the demo folder is left at $demo"
}

for start in $(seq 1 "$starts"); do
    start_trial "$start"
    if [ "$start" -lt "$starts" ]; then
        close_trial "$start"
        echo "Start $start: window shown, closed"
    fi
done

program="$demo/Program Files (x86)/Brixtane/Pulse Monitor"
echo "Start $starts: Install, Launch and uninstall of Pulse Monitor"
click install
wait_for 1200 refreshed 1 || fail "the install did not end"
[ -f "$program/PulseMonitor.exe" ] || fail "no program after the install in $program"
[ "$(tr -d '\r\n' <"$program/version.txt")" = "1.0" ] || fail "no version 1.0 in $program/version.txt"
[ -z "$(ls -A "$demo/Users/Demo/Downloads" 2>/dev/null)" ] ||
    fail "the installer was not deleted: $(ls -A "$demo/Users/Demo/Downloads")"

# A button ignores presses within the double-click time (500 ms) of its change; a user's next
# click after an install comes later than that.
sleep 1
click install
wait_for 300 test -s "$program/launches.txt" || fail "Launch did not start the program"

click uninstall
wait_for 300 window_shown 'Confirm Uninstall' || fail "no \"Confirm Uninstall\" box"
box=$(xdotool search --onlyvisible --name '^Confirm Uninstall$' | head -1)
xdotool windowactivate --sync "$box" 2>/dev/null || xdotool windowfocus --sync "$box"
xdotool key --clearmodifiers y
wait_for 1200 refreshed 2 || fail "the uninstall did not end"
[ ! -e "$program" ] || fail "the program folder is left after the uninstall: $(ls -A "$program")"

close_trial "$starts"
echo "PASS: $starts starts showed their window and closed; Install, Launch and uninstall through the window"
