#!/usr/bin/env bash
# The Windows executable as the system sees it: a GUI program (no console window opens with
# it), with the launcher's icon, its version information and its application manifest among
# its resources.
# Arguments: the executable, objdump for its format, the version it must carry.
set -euo pipefail
program=$1 objdump=$2 version=$3
fail() {
    echo "FAIL: $*"
    exit 1
}

headers=$("$objdump" -p "$program")
grep -Eq '^Subsystem[[:space:]]+00000002[[:space:]]+\(Windows GUI\)' <<<"$headers" ||
    fail "not a GUI program: $(grep '^Subsystem' <<<"$headers")"

# The resource types at the top of the resource tree (two spaces deep in objdump's listing).
types=$(sed -n '/^The .rsrc Resource Directory section:/,/^ String table/p' <<<"$headers" |
    sed -n 's/^[0-9a-f]\{3\}   Entry: ID: 0x\([0-9a-f]*\),.*/\1/p')
for type in 000003:icon 00000e:icon-group 000010:version 000018:manifest; do
    grep -qx "${type%%:*}" <<<"$types" || fail "no ${type#*:} resource (types: $types)"
done

texts=$(strings -e l "$program")
for text in "Brixtane Launcher" "brixtane-launcher.exe" "$version"; do
    grep -qxF "$text" <<<"$texts" || fail "the version information lacks \"$text\""
done
# The manifest: no elevation, Windows 10 and 11, long paths, per-monitor scaling.
for text in 'level="asInvoker"' '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}' \
    '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true<' \
    '>PerMonitorV2</dpiAwareness>'; do
    grep -qF "$text" <<<"$(strings "$program")" || fail "the manifest lacks $text"
done
echo "PASS: GUI program with icon, version $version and its manifest"
