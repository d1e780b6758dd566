#!/bin/sh
# Uninstaller of a sample application of the Brixtane Launcher demo:
# @TITLE@.
# It removes the files its installer wrote, then its folder, which it leaves in place when
# anything else is in it.
folder=$(cd -- "$(dirname -- "$0")" && pwd) || exit 1
cd -- "$folder" || exit 1
rm -f -- '@EXECUTABLE@' version.txt launches.txt unins000.exe
cd / && rmdir -- "$folder" 2>/dev/null
echo "@TITLE@ uninstalled."
exit 0
