#!/usr/bin/env bash
# The Downloads folder on Windows, in a Wine prefix of its own: the one in the profile while the
# user has not moved it, and the Downloads known folder once Explorer has recorded it elsewhere
# (the registry's User Shell Folders, as moving it in the folder's properties does).
# Usage: downloads_folder_test.sh <print_downloads.exe>
set -euo pipefail
helper=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/brixtane-downloads.XXXXXX")
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}
downloads() { wine "$helper" 2>/dev/null | tr -d '\r'; }
move_to() {
    wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders' \
        /v '{374DE290-123F-4565-9164-39C4925E467B}' /t REG_EXPAND_SZ /d "$1" /f >/dev/null 2>&1
}

wineboot -i >/dev/null 2>&1
profile=$(wine cmd /c 'echo %USERPROFILE%' 2>/dev/null | tr -d '\r' | tr '\\' '/')
[ -n "$profile" ] || fail "no profile folder in the prefix"

found=$(downloads)
[ "$found" = "$profile/Downloads" ] || fail "unmoved: $found, not $profile/Downloads"
move_to 'D:\Synced\Downloads'
found=$(downloads)
[ "$found" = "D:/Synced/Downloads" ] || fail "moved to another drive: $found"
move_to '%USERPROFILE%\Desktop\Downloads'
found=$(downloads)
[ "$found" = "$profile/Desktop/Downloads" ] || fail "moved inside the profile: $found"
move_to '%USERPROFILE%\Downloads'
found=$(downloads)
[ "$found" = "$profile/Downloads" ] || fail "moved back: $found"
echo "PASS: the Downloads folder follows the known folder once moved"
