#!/bin/bash
# Sample installer of the Brixtane Launcher demo. Like a real installer it is started without
# arguments and finds its target in its environment: it installs @TITLE@ @VERSION@ into the
# folder "Brixtane/@INSTALL_DIR@" of the Program Files folder named by "ProgramFiles(x86)".
# bash, not sh: dash drops variables whose names are no shell names, such as this one, from
# the environment of the programs it starts, printenv included.
set -eu
program_files=$(printenv 'ProgramFiles(x86)') || {
    echo "Cannot install @TITLE@: ProgramFiles(x86) is not set." >&2
    exit 2
}
folder="$program_files/Brixtane/@INSTALL_DIR@"
mkdir -p -- "$folder"
cat > "$folder/@EXECUTABLE@" <<'END_OF_PROGRAM'
@PROGRAM@
END_OF_PROGRAM
cat > "$folder/unins000.exe" <<'END_OF_UNINSTALLER'
@UNINSTALLER@
END_OF_UNINSTALLER
printf '%s\n' '@VERSION@' > "$folder/version.txt"
chmod +x "$folder/@EXECUTABLE@" "$folder/unins000.exe"
echo "@TITLE@ @VERSION@ installed in $folder."
exit 0
