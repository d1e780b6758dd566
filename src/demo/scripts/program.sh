#!/bin/sh
# A sample application of the Brixtane Launcher demo:
# @TITLE@.
# It has no window: it notes each start in "launches.txt" beside itself and ends.
folder=$(cd -- "$(dirname -- "$0")" && pwd) || exit 1
echo "@TITLE@ started."
date >> "$folder/launches.txt"
