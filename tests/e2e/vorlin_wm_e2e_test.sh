#!/usr/bin/env bash
# End-to-end test of Vorlin under a real window manager (openbox) on a virtual X display, on a
# prefix laid out as Wine lays out a user's: no c:\windows\desktop, and the profile's Desktop and
# Downloads folders linked to folders outside the prefix (a stand-in home folder). It checks that
#   - the main window and the About window are centred by their framed size;
#   - a search finds the sample planted in Downloads, and Save Results writes to the linked
#     Desktop;
#   - Escape and the window manager's close (Alt+F4) leave the Yes/No box open;
#   - the splash window, the Yes/No box and the About window have a fixed size, which openbox
#     honours: it allows them no resizing and no maximising (_NET_WM_ALLOWED_ACTIONS). It keeps
#     its minimise and close buttons whatever the Motif hints ask;
#   - the About window stays above the main window after a click on the main window's title bar
#     (it is the main window's transient, which is also what makes a window manager minimise and
#     restore it with the main window), and the disabled main window looks exactly as before.
#
#   vorlin_wm_e2e_test.sh VORLIN_EXECUTABLE MAKE_DEMO_DRIVE DATABASE SCREENSHOT_DIR
#
# Exit status: 0 passed, 1 failed (also when openbox is missing), 77 skipped (no Xvfb, xdotool,
# x11-utils or ImageMagick).
set -uo pipefail

vorlin=$1
make_demo_drive=$2
database=$3
shots=$4

readonly kAboutTitle="About Vorlin"
readonly kBoxTitle="vorlin"
readonly kConfirmTitle="Confirm"
readonly kScreenWidth=1024
readonly kScreenHeight=768

# shellcheck source=tests/e2e/x11_helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/x11_helpers.sh"

require_x11_tools Xvfb xdotool xwininfo xprop import convert compare
if ! command -v openbox >/dev/null; then
    echo "FAIL: openbox is not installed (Debian package openbox; make deps installs it)"
    exit 1
fi
have_ocr=0

make_work_folder vorlin-wm-e2e
prefix=$work/prefix
home=$work/home
user=$(id -un)
report=$home/Desktop/results.txt
mkdir -p "$shots" "$home/Desktop" "$home/Downloads" "$home/.config"
rm -f "$shots"/wm-*.png

# left right top bottom of a window's frame, as the window manager gives them.
frame_extents() {
    xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ','
}

# Fails unless WINDOW's framed rectangle is centred on the screen (to a pixel).
expect_centred() {
    local window=$1 what=$2 X Y WIDTH HEIGHT left right top bottom
    local extents=""
    for _ in $(seq 20); do
        extents=$(frame_extents "$window")
        [[ -n $extents ]] && break
        sleep 0.1
    done
    read -r left right top bottom <<<"${extents:-0 0 0 0}"
    read -r X Y WIDTH HEIGHT <<<"$(window_geometry "$window")" || fail "no geometry for the $what"
    local outer_x=$((X - left)) outer_y=$((Y - top))
    local outer_w=$((WIDTH + left + right)) outer_h=$((HEIGHT + top + bottom))
    local dx=$((2 * outer_x + outer_w - kScreenWidth)) dy=$((2 * outer_y + outer_h - kScreenHeight))
    ((dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2)) ||
        fail "the $what's frame ${outer_w}x${outer_h}+${outer_x}+${outer_y} is not centred"
    step "the $what is centred with its frame"
}

# Fails when openbox allows WINDOW to be resized or maximised: the splash window, the Yes/No box
# and the About window have a fixed size and no maximise button.
expect_fixed_size() {  # expect_fixed_size WINDOW WHAT
    local actions=""
    for _ in $(seq 20); do
        actions=$(xprop -id "$1" _NET_WM_ALLOWED_ACTIONS 2>/dev/null | sed -n 's/.*= *//p')
        [[ -n $actions ]] && break
        sleep 0.1
    done
    [[ -n $actions ]] || fail "openbox gave the $2 no _NET_WM_ALLOWED_ACTIONS"
    [[ $actions != *_NET_WM_ACTION_MAXIMIZE* ]] || fail "openbox lets the $2 be maximised: $actions"
    [[ $actions != *_NET_WM_ACTION_RESIZE* ]] || fail "openbox lets the $2 be resized: $actions"
    step "the $2 can be neither resized nor maximised ($actions)"
}

# A picture of WINDOW with the frame openbox gives it, as NAME-framed.png.
shot_framed() {  # shot_framed NAME WINDOW
    local X Y WIDTH HEIGHT left right top bottom
    read -r left right top bottom <<<"$(frame_extents "$2")"
    left=${left:-0} right=${right:-0} top=${top:-0} bottom=${bottom:-0}
    read -r X Y WIDTH HEIGHT <<<"$(window_geometry "$2")" || return 1
    import -window root -crop \
        "$((WIDTH + left + right))x$((HEIGHT + top + bottom))+$((X - left))+$((Y - top))" \
        +repage "$shots/$1-framed.png" 2>/dev/null
}

# The window stacked higher of two, by the window manager's stacking list (bottom to top).
stacked_above() {  # stacked_above UPPER LOWER
    local list position_upper=-1 position_lower=-1 index=0 id
    list=$(xprop -root _NET_CLIENT_LIST_STACKING | sed -n 's/.*# *//p' | tr -d ',')
    for id in $list; do
        ((id == $1)) && position_upper=$index
        ((id == $2)) && position_lower=$index
        index=$((index + 1))
    done
    ((position_upper > position_lower && position_lower >= 0))
}

# --- Set-up: the demo drive, made to look like a user's Wine prefix.
"$make_demo_drive" --database "$database" "$prefix" >"$work/demo.log" 2>&1 ||
    { cat "$work/demo.log"; fail "make_demo_drive"; }
rm -rf "$prefix/drive_c/windows/desktop"
cp "$prefix/drive_c/Program Files/KeyHarvest/kharvest.exe" "$home/Downloads/harvest-setup.exe" ||
    fail "the demo drive has no KeyHarvest sample"
profile=$prefix/drive_c/users/$user
mkdir -p "$profile"
ln -s "$home/Desktop" "$profile/Desktop"
ln -s "$home/Downloads" "$profile/Downloads"
readonly planted="c:\\users\\$user\\Downloads\\harvest-setup.exe"

start_xvfb "${kScreenWidth}x${kScreenHeight}"
HOME=$home XDG_CONFIG_HOME=$home/.config openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
    { cat "$work/openbox.log"; fail "openbox did not start"; }
step "openbox runs"

env -u QT_QPA_PLATFORM WINEPREFIX="$prefix" HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
    XDG_RUNTIME_DIR="$work/runtime" "$vorlin" >"$work/vorlin.log" 2>&1 &
vorlin_pid=$!
step "started $vorlin"

splash=$(wait_for_window "Working..." 60) || fail "no splash window"
sleep 1
shot_framed wm-splash "$splash"
expect_centred "$splash" "splash window"
expect_fixed_size "$splash" "splash window"
main_window=$(wait_for_window "$kMainTitle" 90) || fail "no main window \"$kMainTitle\""
sleep 1
shot wm-main
locate_client_area
expect_centred "$main_window" "main window"

# --- A search: the sample in the linked Downloads folder is found, and the report goes to the
# linked Desktop.
click_centre $((120 + 4080)) $((1920 + 960)) 975 255
answer_box "$kBoxTitle" "Your system contains Spyware." wm-verdict
sleep 0.5
shot_framed wm-results "$main_window"
file_menu a
answer_box "$kBoxTitle" "Results saved to your desktop as results.txt" wm-saved
[[ -f $report ]] || fail "Save Results wrote nothing to the profile's Desktop ($report)"
grep -qxF "$planted"$'\r' "$report" || fail "the report does not list $planted"
step "the sample in Downloads was found and the report is on the Desktop"

# --- The Yes/No box: neither Escape nor the window manager's close answers it.
click_twips $((120 + 120 + 300)) $((3360 + 1320 + 120))
click_centre $((120 + 3840)) $((3360 + 1200)) 855 855
confirm=$(wait_for_window "$kConfirmTitle" 30) || fail "no \"$kConfirmTitle\" box"
sleep 0.3
expect_fixed_size "$confirm" "Yes/No box"
timeout 5 xdotool windowfocus --sync "$confirm" 2>/dev/null
xdotool key Escape
sleep 0.5
is_viewable "$confirm" || fail "Escape closed the Yes/No box"
xdotool key alt+F4
sleep 0.5
is_viewable "$confirm" || fail "the window manager's close (Alt+F4) closed the Yes/No box"
shot wm-confirm-stays
timeout 5 xdotool windowfocus --sync "$confirm" 2>/dev/null
xdotool key n
wait_until_gone "$confirm" 10 || fail "No did not answer the Yes/No box"
step "Escape and Alt+F4 left the Yes/No box open; No answered it"

# --- About: above the main window, minimised and restored with it, the main window unchanged.
# Its client area is compared, before and while About is open, outside About's frame, the
# rotating sponsor banner and the Explain button, which has the focus and so loses its focus
# rectangle when the window is no longer the active one (as on Windows).
read -r main_x main_y main_w main_h <<<"$(window_geometry "$main_window")"
sleep 0.5
import -window root "$work/before-about.png"
main_keys alt+h
sleep 0.3
xdotool key a
about=$(wait_for_window "$kAboutTitle" 30) || fail "no About window"
sleep 1
expect_centred "$about" "About window"
expect_fixed_size "$about" "About window"
read -r left right top bottom <<<"$(frame_extents "$main_window")"
timeout 5 xdotool mousemove --sync $((main_x + 20)) $((main_y - top / 2))
xdotool click 1
sleep 1
shot wm-about-after-title-click
is_viewable "$about" || fail "a click on the main window's title bar hid the About window"
stacked_above "$about" "$main_window" ||
    fail "a click on the main window's title bar put it above the About window"
step "About stays above the main window"

read -r about_x about_y about_w about_h <<<"$(window_geometry "$about")"
read -r a_left a_right a_top a_bottom <<<"$(frame_extents "$about")"
import -window root "$work/with-about.png"
cover="rectangle $((about_x - a_left)),$((about_y - a_top)) $((about_x + about_w + a_right)),$((about_y + about_h + a_bottom))"
explain_left=$((client_x + (120 + 3840) / kTwipsPerPixel))
explain_top=$((client_y + (3360 + 1200) / kTwipsPerPixel))
explain="rectangle $explain_left,$explain_top $((explain_left + 57)),$((explain_top + 57))"
# The sponsor banner rotates every 15 seconds, disabled or not.
banner_left=$((client_x + (120 + 120) / kTwipsPerPixel))
banner_top=$((client_y + (120 + 240) / kTwipsPerPixel))
banner="rectangle $banner_left,$banner_top $((banner_left + 401)),$((banner_top + 89))"
for picture in before-about with-about; do
    convert "$work/$picture.png" -fill black -draw "$cover" -draw "$explain" -draw "$banner" \
        -crop "${main_w}x${main_h}+${main_x}+${main_y}" +repage "$work/$picture-client.png"
done
changed=$(compare -metric AE "$work/before-about-client.png" "$work/with-about-client.png" \
    "$work/about-diff.png" 2>&1 >/dev/null)
if [[ $changed != 0 ]]; then
    cp "$work/about-diff.png" "$shots/wm-about-diff.png"
    fail "$changed pixels of the main window changed while it was disabled for About"
fi
step "the disabled main window looks as before"

# OK (Command1 of the About window) closes it; the About window takes no Return of its own.
timeout 5 xdotool mousemove --sync $((about_x + (4800 + 270) / kTwipsPerPixel)) \
    $((about_y + (2520 + 247) / kTwipsPerPixel))
xdotool click 1
wait_until_gone "$about" 10 || fail "OK did not close the About window"
step "OK closed the About window"

# --- File > Exit Vorlin.
file_menu x
for _ in $(seq 100); do
    kill -0 "$vorlin_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$vorlin_pid" 2>/dev/null && fail "File > Exit Vorlin did not end the program"
vorlin_pid=""
echo "wm e2e: all steps passed in $((SECONDS - started)) s; screenshots in $shots"
