#!/usr/bin/env bash
# The Windows installer as a user meets it, in a Wine prefix and on an X display of its own:
# - an upgrade: the package installed silently into another folder, its uninstall entry made to
#   name an older version, then installed silently again; the older copy's uninstaller must
#   remove that folder, and the files, the Start-menu entry and the uninstall entry (version,
#   publisher, folder, size, icon) must be in place. An installed version whose uninstaller
#   fails stops the install: non-zero status, nothing changed.
# - the installed launcher started from its folder alone (no build folders on the path) inside
#   a network namespace with no network: its "Network Error" box is found by its title. While it
#   runs, the installer and the uninstaller (silent, in its folder) end with a non-zero status
#   and change nothing, and so does the copy that the uninstaller started as users start it
#   hands over to. The box dismissed with a key press, the launcher ends with status 1.
# - the uninstaller, silent, must remove every file and the registration the installer left.
# Usage: nsis_package_test.sh <installer.exe> <version>
# Needs wine, unshare, xdotool and Xvfb.
set -euo pipefail
package=$1
version=$2
[ -f "$package" ] || { echo "FAIL: no package at $package"; exit 1; }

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
registry_value() {
    wine reg query "$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}
wine_folder='C:\Program Files\Brixtane Launcher'
# What an install or uninstall could change: the installed files, their contents and the
# uninstall entry.
installed_state() {
    (cd "$folder" && find . -type f -print0 | sort -z | xargs -0 sha256sum)
    wine reg query "$uninstall_key" 2>&1 | tr -d '\r'
}
# Runs the installer, or with "uninstall" the installed uninstaller in its folder, silently
# while the state must stay as it is; expects a non-zero status.
expect_refusal() {
    local what=$1 status=0
    shift
    installed_state >"$work/state_before"
    "$@" || status=$?
    [ "$status" -ne 0 ] || fail "$what: exit status 0"
    installed_state >"$work/state_after"
    diff "$work/state_before" "$work/state_after" >"$work/state_diff" ||
        fail "$what changed the installed copy: $(cat "$work/state_diff")"
    echo "$what: exit status $status, nothing changed"
}

make_wine_prefix nsis own_display
folder="$WINEPREFIX/drive_c/Program Files/Brixtane Launcher"
drive_files >"$work/before"

echo "Installing $(basename "$package") with /S into C:\\BrixtaneOld, as an older version"
wine "$package" /S '/D=C:\BrixtaneOld' || fail "the installer exited with status $?"
wineserver -w
[ -f "$WINEPREFIX/drive_c/BrixtaneOld/bin/brixtane-launcher.exe" ] || fail "not installed into C:\\BrixtaneOld"
wine reg add "$uninstall_key" /v DisplayVersion /d 0.0.1 /f >/dev/null 2>&1

echo "Installing it again with /S, over the older version"
wine "$package" /S || fail "the installer exited with status $?"
wineserver -w
[ ! -e "$WINEPREFIX/drive_c/BrixtaneOld" ] || fail "the older version is left in C:\\BrixtaneOld"
drive_files >"$work/after_install"
comm -13 "$work/before" "$work/after_install" >"$work/installed"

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
[ "$(registry_value DisplayVersion)" = "$version" ] || fail "DisplayVersion: $(registry_value DisplayVersion)"
[ "$(registry_value Publisher)" = Brixtane ] || fail "Publisher: $(registry_value Publisher)"
[ "$(registry_value InstallLocation)" = "$wine_folder" ] ||
    fail "InstallLocation: $(registry_value InstallLocation)"
[ "$(registry_value DisplayIcon)" = "$wine_folder\\bin\\brixtane-launcher.exe" ] ||
    fail "DisplayIcon: $(registry_value DisplayIcon)"
# In KiB, as the Apps list reads it.
size=$(($(registry_value EstimatedSize)))
kib=$(du -sk "$folder" | cut -f1)
if [ "$size" -le $((kib / 2)) ] || [ "$size" -gt "$kib" ]; then
    fail "EstimatedSize $size KiB for a folder of $kib KiB"
fi
echo "Installed; the uninstall entry names version $version, $size KiB"

uninstall_string=$(registry_value UninstallString)
wine reg add "$uninstall_key" /v UninstallString /d 'C:\windows\system32\reg.exe' /f >/dev/null 2>&1
expect_refusal "An install over a version whose uninstaller fails" wine "$package" /S
wine reg add "$uninstall_key" /v UninstallString /d "$uninstall_string" /f >/dev/null 2>&1

echo "Starting the installed launcher without a network"
unshare --map-root-user --net wine "$wine_folder\\bin\\brixtane-launcher.exe" >"$work/launcher.out" 2>&1 &
launcher_pid=$!
window=
# Only a shown window can take the focus: Wine makes a window's X window before it shows it.
# The box stays until it is dismissed, so the wait ends only when it is there or the launcher
# has ended.
while kill -0 "$launcher_pid" 2>/dev/null; do
    window=$(xdotool search --onlyvisible --name '^Network Error$' 2>/dev/null | head -1) || true
    [ -n "$window" ] && break
    sleep 0.1
done
if [ -z "$window" ]; then
    status=0
    wait "$launcher_pid" || status=$?
    fail "no window titled \"Network Error\"; the launcher ended with status $status: $(cat "$work/launcher.out")"
fi

# NSIS reads "_?=" unquoted to the end of the line; Wine quotes an argument with spaces.
read -r -a in_place <<<"_?=$wine_folder"
expect_refusal "An install while the launcher runs" wine "$package" /S
expect_refusal "An uninstall while the launcher runs" wine "$wine_folder\\Uninstall.exe" /S "${in_place[@]}"
# Started as users start it, the uninstaller hands the work to a copy of itself in the
# temporary folder and ends with status 0; the copy must change nothing either.
installed_state >"$work/state_before"
wine "$wine_folder\\Uninstall.exe" /S || fail "the uninstaller exited with status $?"
while pgrep -f '~nsu[^ ]*\.tmp\\Un\.exe' >/dev/null; do sleep 0.1; done
installed_state >"$work/state_after"
diff "$work/state_before" "$work/state_after" >"$work/state_diff" ||
    fail "the uninstaller's copy changed the installed copy: $(cat "$work/state_diff")"
echo "An uninstall through the uninstaller's copy while the launcher runs: nothing changed"
kill -0 "$launcher_pid" 2>/dev/null || fail "the launcher ended before its box was dismissed"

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
echo "PASS: upgraded over an older version; refused while the launcher ran; started without a network (exit status 1); uninstalled"
