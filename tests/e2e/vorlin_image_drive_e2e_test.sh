#!/usr/bin/env bash
# End-to-end test of a drive that is a disk image, in the real Vorlin window: on a virtual X
# display and a fresh demo drive, whose drive E is a FAT32 image, it chooses E as the last drive
# (a click on Drive1, End, Return), searches, saves the results and checks that the report names
# the image's sample under E:, and that the image's bytes are as they were.
#
#   vorlin_image_drive_e2e_test.sh VORLIN_EXECUTABLE MAKE_DEMO_DRIVE DATABASE SCREENSHOT_DIR
#
# Screenshots go to SCREENSHOT_DIR as image-*.png. Exit status: 0 passed, 1 failed, 77 skipped
# (no Xvfb, xdotool or ImageMagick, or no FAT tools for the demo's image).
set -uo pipefail

vorlin=$1
make_demo_drive=$2
database=$3
shots=$4

readonly kSplashTitle="Working..."
readonly kBoxTitle="vorlin"

# shellcheck source=tests/e2e/x11_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/x11_helpers.sh"

require_x11_tools Xvfb xdotool xwininfo import convert sha256sum
find_ocr

make_work_folder vorlin-image-e2e
prefix=$work/prefix
report=$prefix/drive_c/windows/desktop/results.txt
mkdir -p "$shots"
rm -f "$shots"/image-*.png

# --- Set-up: the demo drive with its image drive E.
"$make_demo_drive" --database "$database" "$prefix" >"$work/demo.log" 2>&1 ||
    { cat "$work/demo.log"; fail "make_demo_drive"; }
image=$prefix/drive_e.img
if [[ ! -f $image ]]; then
    cat "$work/demo.log"
    echo "skipped: the demo has no drive E image (Debian packages dosfstools, mtools)"
    exit $kSkip
fi
image_hash=$(sha256sum <"$image")

start_xvfb 1024x768
env -u QT_QPA_PLATFORM WINEPREFIX="$prefix" XDG_RUNTIME_DIR="$work/runtime" XDG_CACHE_HOME="$work/cache" \
    "$vorlin" >"$work/vorlin.log" 2>&1 &
vorlin_pid=$!
main_window=$(wait_for_window "$kMainTitle" 90) || { cat "$work/vorlin.log"; fail "no main window"; }
splash=$(xdotool search --name "^${kSplashTitle//./\\.}\$" 2>/dev/null | head -n 1)
sleep 0.5
locate_client_area
step "main window"

# --- Drive1 (in Frame1 at 120, 1920): open its list, take the last drive, E.
click_centre $((120 + 3840)) $((1920 + 240)) 2295 315
sleep 0.5
xdotool key End Return
sleep 1
# The rebuild puts up the splash window; wait until it has gone again.
if [[ -n $splash ]]; then
    wait_until_gone "$splash" 60 || fail "the splash window stayed up after choosing drive E"
fi
shot image-drive-e "$main_window"
step "drive E chosen"

# --- Search (Command1) and the verdict.
click_centre $((120 + 4080)) $((1920 + 960)) 975 255
answer_box "$kBoxTitle" "Your system contains Spyware." image-verdict
shot image-results "$main_window"

# --- File > Save Results, then the report.
file_menu a
answer_box "$kBoxTitle" "Results saved to your desktop as results.txt" image-saved
[[ -f $report ]] || fail "no report at c:\\windows\\desktop\\results.txt"
tr -d '\r' <"$report" >"$work/report.txt"
grep -qx "Found Tapwraith Logger" "$work/report.txt" ||
    { cat "$work/report.txt"; fail "the report does not name Tapwraith Logger"; }
grep -qxF 'E:\Program Files\Tapwraith Logger\Tapwraith Tray Helper.exe' "$work/report.txt" ||
    { cat "$work/report.txt"; fail "the report does not name the image's sample under E:"; }
grep -qx "Found KeyHarvest Pro" "$work/report.txt" ||
    { cat "$work/report.txt"; fail "drive C's samples are missing beside drive E's"; }
step "the report names the image's sample"

[[ $(sha256sum <"$image") == "$image_hash" ]] || fail "the search changed the image's bytes"
step "the image is unchanged"
echo "passed"
