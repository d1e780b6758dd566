#!/bin/sh
# @TITLE@ @VERSION@, a sample application of the Brixtane Launcher demo. It has no window: it
# notes each start in "launches.txt" beside itself and ends.
folder=$(cd -- "$(dirname -- "$0")" && pwd) || exit 1
echo "@TITLE@ @VERSION@ started."
date >> "$folder/launches.txt"
