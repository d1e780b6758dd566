#!/bin/sh
# Sample installer of the Brixtane Launcher demo that always fails: it installs nothing and
# exits with status 3, so the launcher shows what an install error looks like.
echo "@TITLE@ setup: this sample installer always fails." >&2
exit 3
