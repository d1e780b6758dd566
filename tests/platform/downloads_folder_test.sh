#!/usr/bin/env bash
# The Downloads folder on Windows, in a Wine prefix of its own: the one in the profile while the
# user has not moved it, and the Downloads known folder once Explorer has recorded it elsewhere
# (the registry's User Shell Folders, as moving it in the folder's properties does).
# Usage: downloads_folder_test.sh <print_downloads.exe>
set -euo pipefail
helper=$1
# shellcheck source=../wine_prefix.sh
source "$(dirname "$0")/../wine_prefix.sh"
make_wine_prefix downloads
profile=$(wine cmd /c 'echo %USERPROFILE%' 2>/dev/null | tr -d '\r' | tr '\\' '/')
[ -n "$profile" ] || fail "no profile folder in the prefix"
[ "$(wine "$helper" 2>/dev/null | tr -d '\r')" = "$profile/Downloads" ] ||
    fail "unmoved: $(wine "$helper" 2>/dev/null)"

# Where Explorer records the folder, and where the launcher must then find it.
while read -r recorded expected; do
    wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders' \
        /v '{374DE290-123F-4565-9164-39C4925E467B}' /t REG_EXPAND_SZ /d "$recorded" /f \
        </dev/null >/dev/null 2>&1
    found=$(wine "$helper" </dev/null 2>/dev/null | tr -d '\r')
    [ "$found" = "${expected/\{profile\}/$profile}" ] || fail "moved to $recorded: $found"
done <<'CASES'
D:\Synced\Downloads D:/Synced/Downloads
%USERPROFILE%\Desktop\Downloads {profile}/Desktop/Downloads
%USERPROFILE%\Downloads {profile}/Downloads
CASES
echo "PASS: the Downloads folder follows the known folder once moved"
