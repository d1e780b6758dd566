# For the test scripts that try Windows programs in a Wine prefix of their own. Sourced after
# "set -euo pipefail". make_wine_prefix NAME makes the prefix in a new temporary folder ($work),
# without Wine's prompts and, for programs with windows, drawing its own frames as no window
# manager runs; on exit its server is ended and the folder removed. A script that must do more
# on exit sets before_cleanup to a command.
#
# make_wine_prefix NAME own_display also gives the prefix an X display of its own (a private
# Xvfb, in DISPLAY): a test that drives windows with keys and clicks must never share a display,
# or its keys and clicks reach another test's windows and theirs reach its own. Its keyboard does
# not repeat keys, so that a key press whose release comes late under load is not typed again.
before_cleanup=true
xvfb_pid=

fail() {
    echo "FAIL: $*"
    exit 1
}

remove_wine_prefix() {
    "$before_cleanup" || true
    wineserver -k 2>/dev/null || true
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}

start_own_display() {
    local display_file=$work/display
    : >"$display_file"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -r 3>"$display_file" \
        >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    # Xvfb writes its display number, with a newline, once it takes connections.
    until grep -q '^[0-9][0-9]*$' "$display_file"; do
        kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
        sleep 0.1
    done
    DISPLAY=":$(cat "$display_file")"
    export DISPLAY
}

make_wine_prefix() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/brixtane-$1.XXXXXX")
    export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    trap remove_wine_prefix EXIT
    if [ "${2:-}" = own_display ]; then start_own_display; fi
    wineboot -i >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    wineserver -w
}
