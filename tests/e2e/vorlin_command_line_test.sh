#!/bin/bash
# vorlin's command line, before any window: --help and --version print and exit 0, and without
# a display it says so in one line and exits 2 (rather than Qt's abort, status 134).
#   vorlin_command_line_test.sh VORLIN
set -u
vorlin=$1
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

out=$("$vorlin" --help 2>&1)
status=$?
[[ $status == 0 ]] || fail "--help exits $status"
[[ $out == "Usage: vorlin"* ]] || fail "--help prints: $out"

for option in --version -V; do
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$vorlin" "$option" 2>&1)
    status=$?
    [[ $status == 0 ]] || fail "$option exits $status"
    [[ $out =~ ^vorlin\ \(Vorlin\)\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "$option prints: $out"
done

err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$vorlin" 2>&1 >/dev/null)
status=$?
[[ $status == 2 ]] || fail "without a display it exits $status"
[[ $(printf '%s\n' "$err" | wc -l) == 1 && $err == "vorlin: no display: "* ]] ||
    fail "without a display it says: $err"

# A display named but not there: Qt's own words, then ours; still status 2, and no core.
err=$(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:9999 "$vorlin" 2>&1 >/dev/null)
status=$?
[[ $status == 2 ]] || fail "with an unreachable display it exits $status"
[[ $err == *"vorlin: cannot open the display" ]] || fail "with an unreachable display: $err"

[[ $failed == 0 ]] && echo "PASS: vorlin's command line"
exit $failed
