#!/usr/bin/env bash
# The Windows installer as a user meets it: installed silently into a Wine prefix of its own,
# the installed launcher started from its folder alone (no build folders on the path) inside a
# network namespace with no network, its "Network Error" box found by its title and dismissed
# with a key press, exit status 1; then the package's uninstaller, silent, must remove every
# file and the registration the installer left.
# Needs wine, unshare, xdotool and an X display (DISPLAY, e.g. Xvfb).
set -euo pipefail
package=$1
[ -f "$package" ] || { echo "FAIL: no package at $package"; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no X display (DISPLAY)"; exit 1; }

# shellcheck source=../wine_prefix.sh
source "$(dirname "$0")/../wine_prefix.sh"
unset WINEPATH

# Every file of the prefix's C: drive, except what Wine itself changes as it runs.
drive_files() {
    (cd "$WINEPREFIX/drive_c" && find . -path ./windows -prune -o -path ./users -prune -o \
        -path './ProgramData/Microsoft/Windows/Start Menu' -prune -o -print; \
        find './ProgramData/Microsoft/Windows/Start Menu' 2>/dev/null) | sort
}
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Brixtane Launcher'

make_wine_prefix nsis
drive_files >"$work/before"

echo "Installing $(basename "$package") with /S"
wine "$package" /S || fail "the installer exited with status $?"
wineserver -w
drive_files >"$work/after_install"
comm -13 "$work/before" "$work/after_install" >"$work/installed"

folder="$WINEPREFIX/drive_c/Program Files/Brixtane Launcher"
for file in bin/brixtane-launcher.exe bin/platforms/qwindows.dll bin/tls/qschannelbackend.dll \
    bin/Qt6Core.dll bin/libstdc++-6.dll Uninstall.exe; do
    [ -f "$folder/$file" ] || fail "not installed: $file"
done
grep -q 'Start Menu/Programs/Brixtane Launcher/Brixtane Launcher.lnk$' "$work/installed" ||
    fail "no Start-menu entry; installed: $(cat "$work/installed")"
if grep -Eiq 'tst_|demo|support_servers|launcher_child' "$work/installed"; then
    fail "test or demo files in the package: $(grep -Ei 'tst_|demo|support_servers|launcher_child' "$work/installed")"
fi
wine reg query "$uninstall_key" >/dev/null 2>&1 || fail "no uninstall registration"

echo "Starting the installed launcher without a network"
wine_launcher="C:\\Program Files\\Brixtane Launcher\\bin\\brixtane-launcher.exe"
unshare --map-root-user --net wine "$wine_launcher" >"$work/launcher.out" 2>&1 &
launcher_pid=$!
window=
# Only a shown window can take the focus: Wine makes a window's X window before it shows it.
for _ in $(seq 1 600); do
    window=$(xdotool search --onlyvisible --name '^Network Error$' 2>/dev/null | head -1) || true
    [ -n "$window" ] && break
    kill -0 "$launcher_pid" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$window" ]; then
    kill "$launcher_pid" 2>/dev/null || true
    fail "no window titled \"Network Error\"; launcher output: $(cat "$work/launcher.out")"
fi
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers Return
status=0
wait "$launcher_pid" || status=$?
[ "$status" -eq 1 ] || fail "the launcher exited with status $status, not 1: $(cat "$work/launcher.out")"

echo "Uninstalling with /S"
# The uninstaller copies itself to the temporary folder and lets the copy do the work.
wine "$folder/Uninstall.exe" /S || fail "the uninstaller exited with status $?"
wineserver -w
drive_files >"$work/after_uninstall"
left=$(comm -12 "$work/installed" "$work/after_uninstall")
[ -z "$left" ] || fail "left after uninstalling: $left"
if wine reg query "$uninstall_key" >/dev/null 2>&1; then fail "uninstall registration left"; fi
echo "PASS: installed, started without a network (exit status 1), uninstalled"
