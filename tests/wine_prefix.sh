# For the test scripts that try Windows programs in a Wine prefix of their own. Sourced after
# "set -euo pipefail". make_wine_prefix NAME makes the prefix in a new temporary folder ($work),
# without Wine's prompts and, for programs with windows, drawing its own frames as no window
# manager runs; on exit its server is ended and the folder removed. A script that must do more
# on exit sets before_cleanup to a command.
before_cleanup=true

fail() {
    echo "FAIL: $*"
    exit 1
}

remove_wine_prefix() {
    "$before_cleanup" || true
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
}

make_wine_prefix() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/brixtane-$1.XXXXXX")
    export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    trap remove_wine_prefix EXIT
    wineboot -i >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    wineserver -w
}
