#!/usr/bin/env bash
# End-to-end test of the real Vorlin window, used as a person would: on a virtual X display and
# a freshly written demo drive, it waits for the splash window and the main window, searches
# (mouse click on Search), saves the results (File > Save Results), searches again in
# Super-Detective mode (keyboard), erases one sample file (click into the list, click the
# Explain button, Yes), saves again and finally exits with File > Exit Vorlin. The report on the
# demo drive's desktop is checked line by line after every save.
#
#   vorlin_e2e_test.sh VORLIN_EXECUTABLE MAKE_DEMO_DRIVE DATABASE SCREENSHOT_DIR
#
# Screenshots of every step go to SCREENSHOT_DIR (splash.png, main.png, searching.png,
# verdict.png, ...; window-only pictures as *-window.png). searching.png is taken right after the
# click on Search; the demo drive is small, so it often shows the verdict already. Message box
# texts are read with tesseract when it is installed; without it those checks are skipped with a
# note.
# Exit status: 0 passed, 1 failed, 77 skipped (no Xvfb, xdotool or ImageMagick).
set -uo pipefail

vorlin=$1
make_demo_drive=$2
database=$3
shots=$4

readonly kSplashTitle="Working..."
readonly kBoxTitle="vorlin"
readonly kConfirmTitle="Confirm"

# shellcheck source=tests/e2e/x11_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/x11_helpers.sh"

require_x11_tools Xvfb xdotool xwininfo import convert
find_ocr
if ((!have_ocr)); then
    echo "note: tesseract with English is not installed; message box texts are not read" \
        "(Debian packages tesseract-ocr, tesseract-ocr-eng)"
fi

make_work_folder vorlin-e2e
prefix=$work/prefix
report=$prefix/drive_c/windows/desktop/results.txt
mkdir -p "$shots"
rm -f "$shots"/*.png

# File > Save Results; the report must keep what it held, byte for byte, in front of the new block.
save_results() {
    local before=$work/report-before-save
    if [[ -f $report ]]; then cp "$report" "$before"; else : >"$before"; fi
    file_menu a
    answer_box "$kBoxTitle" "Results saved to your desktop as results.txt" "$1"
    cmp -s "$before" <(head -c "$(stat -c %s "$before")" "$report" 2>/dev/null) ||
        fail "saving changed what results.txt held before"
}

# The report: blocks of CR LF lines. check_block N EXPECTED_FILE compares block N (from 1) with
# the expected lines, the first line checked only for its form and date.
check_block() {
    local number=$1 expected=$2
    [[ -f $report ]] || fail "no report at c:\\windows\\desktop\\results.txt"
    if grep -qv $'\r$' "$report"; then
        fail "a line of results.txt does not end with CR LF"
    fi
    local block
    block=$(tr -d '\r' <"$report" | awk -v n="$number" '
        { lines[++count] = $0 }
        /^-----------------------------------$/ { if (++blocks == n) { for (i = 1; i <= count; ++i) print lines[i]; exit } count = 0 }')
    [[ -n $block ]] || fail "results.txt has no block $number"
    local blocks
    blocks=$(tr -d '\r' <"$report" | grep -cx -- '-----------------------------------')
    ((blocks == number)) || fail "results.txt holds $blocks blocks after save $number"
    [[ $(tail -c 37 "$report") == "-----------------------------------"$'\r' ]] ||
        fail "results.txt does not end with the line of hyphens and CR LF"
    local first
    first=$(head -n 1 <<<"$block")
    [[ $first =~ ^Results\ for\ ([0-9]{2}-[0-9]{2}-[0-9]{4})\ [0-2][0-9]:[0-5][0-9]:[0-5][0-9]$ ]] ||
        fail "block $number begins with \"$first\", not \"Results for mm-dd-yyyy hh:mm:ss\""
    local date=${BASH_REMATCH[1]}
    [[ $date == "$(date +%m-%d-%Y)" || $date == "$(date -d yesterday +%m-%d-%Y)" ]] ||
        fail "block $number is dated $date, not today"
    if ! diff <(tail -n +2 <<<"$block") "$expected" >"$work/diff.txt"; then
        echo "--- block $number differs from what was expected (< found, > expected):"
        cat "$work/diff.txt"
        fail "report block $number"
    fi
    step "report block $number as expected"
}

expected_block() {  # expected_block FILE FOUND_LINES... -- PATHS...
    local file=$1
    shift
    {
        echo "Spy Programs Found:"
        while [[ $1 != -- ]]; do
            echo "Found $1"
            shift
        done
        shift
        echo
        echo "Files Associated With Spy Programs:"
        for path in "$@"; do
            echo "$path"
        done
        echo
        echo "-----------------------------------"
    } >"$file"
}

# --- Set-up: the demo drive and a display of our own.
"$make_demo_drive" --database "$database" "$prefix" >"$work/demo.log" 2>&1 ||
    { cat "$work/demo.log"; fail "make_demo_drive"; }
readonly erased_sample="$prefix/drive_c/Program Files/Free Screensaver/fsaver.exe"
[[ -f $erased_sample ]] || fail "the demo drive has no $erased_sample"

start_xvfb 1024x768

# --- Start-up: the splash window, then after at least 15 seconds the main window.
env -u QT_QPA_PLATFORM WINEPREFIX="$prefix" XDG_RUNTIME_DIR="$work/runtime" XDG_CACHE_HOME="$work/cache" \
    "$vorlin" >"$work/vorlin.log" 2>&1 &
vorlin_pid=$!
launched_ms=$(date +%s%3N)
step "started $vorlin"

splash=$(wait_for_window "$kSplashTitle" 60) || fail "no splash window \"$kSplashTitle\""
sleep 0.5
shot splash
shot splash "$splash"
step "splash window"

main_window=$(wait_for_window "$kMainTitle" 90) || fail "no main window \"$kMainTitle\""
splash_ms=$(($(date +%s%3N) - launched_ms))
step "main window ${splash_ms} ms after the start"
# The splash window stays up for at least 15 seconds from a moment after the start.
((splash_ms >= 15000)) || fail "the main window came after only $splash_ms ms"
is_viewable "$splash" && fail "the splash window is still up beside the main window"
sleep 0.5
shot main
shot main "$main_window"
locate_client_area

# --- A search, started with a click on Search (Command1 in Frame1).
click_centre $((120 + 4080)) $((1920 + 960)) 975 255
shot searching
step "clicked Search"
answer_box "$kBoxTitle" "Your system contains Spyware." verdict
shot results "$main_window"

save_results saved
expected_block "$work/block1" "Ravelog Invisible Edition" "KeyHarvest Pro" -- \
    'c:\Program Files\Free Screensaver\fsaver.exe' \
    'c:\Program Files\KeyHarvest\kharvest.exe'
check_block 1 "$work/block1"

# --- A Super-Detective search, with the keyboard: Alt+E checks the box, Alt+S searches.
main_keys alt+e
main_keys alt+s
step "Super-Detective search started"
answer_box "$kBoxTitle" "Your system contains Spyware." super-verdict
shot super-results "$main_window"
save_results super-saved
expected_block "$work/block2" "Ravelog Invisible Edition" "KeyHarvest Pro" "SilentLedger" -- \
    'c:\Program Files\Free Screensaver\fsaver.exe' \
    'c:\Program Files\KeyHarvest\kharvest.exe' \
    'c:\Program Files\NetMinder\netmind.exe' \
    'c:\Program Files\NetMinder\netmind.exe' \
    'c:\windows\system\sldghook.dll'
check_block 2 "$work/block2"

# --- Erase: click the first entry of List2 (in Frame2), then the Explain button Command4.
click_twips $((120 + 120 + 300)) $((3360 + 1320 + 120))
click_centre $((120 + 3840)) $((3360 + 1200)) 855 855
step "clicked the first file and Explain"
answer_box "$kConfirmTitle" "File determined to be part of Ravelog Invisible Edition." confirm
for _ in $(seq 50); do
    [[ -e $erased_sample ]] || break
    sleep 0.1
done
[[ -e $erased_sample ]] && fail "the confirmed erase left $erased_sample on the drive"
step "fsaver.exe erased from the demo drive"
shot erased "$main_window"
save_results erased-saved
expected_block "$work/block3" "Ravelog Invisible Edition" "KeyHarvest Pro" "SilentLedger" -- \
    'c:\Program Files\KeyHarvest\kharvest.exe' \
    'c:\Program Files\NetMinder\netmind.exe' \
    'c:\Program Files\NetMinder\netmind.exe' \
    'c:\windows\system\sldghook.dll'
check_block 3 "$work/block3"

# --- File > Exit Vorlin ends the program at once.
file_menu x
for _ in $(seq 100); do
    kill -0 "$vorlin_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$vorlin_pid" 2>/dev/null && fail "File > Exit Vorlin did not end the program"
vorlin_pid=""
step "File > Exit Vorlin ended the program"
echo "e2e: all steps passed in $((SECONDS - started)) s; screenshots in $shots"
