# Helpers shared by the end-to-end scripts that drive Vorlin's windows on a virtual X display.
# The sourcing script sets `shots` (the screenshot folder), calls require_x11_tools, find_ocr and
# make_work_folder, puts Vorlin's process into `vorlin_pid` (and a window manager's into
# `wm_pid`), and may define `report` (a file shown when it fails).

readonly kSkip=77
# The main window's caption, as app/MainWindowTexts.h fixes it (form1::kCaption).
readonly kMainTitle="Vorlin v1.2"

# Exits as skipped unless every named program is installed.
require_x11_tools() {  # require_x11_tools PROGRAM...
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "skipped: $tool is not installed (Debian packages xvfb, xdotool, x11-utils, imagemagick)"
            exit $kSkip
        fi
    done
}

# Sets have_ocr to 1 when tesseract reads English, else 0.
find_ocr() {
    have_ocr=0
    if command -v tesseract >/dev/null && tesseract --list-langs 2>/dev/null | grep -x eng >/dev/null; then
        have_ocr=1
    fi
}

xvfb_pid=""
wm_pid=""
vorlin_pid=""
# Sets `work` to a new temporary folder holding a private runtime folder; when the script exits,
# Vorlin, the window manager and Xvfb are stopped and the folder is removed.
make_work_folder() {  # make_work_folder NAME
    work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
    mkdir -p "$work/runtime"
    chmod 700 "$work/runtime"
    trap stop_and_remove_work EXIT
}
stop_and_remove_work() {
    [[ -n $vorlin_pid ]] && kill "$vorlin_pid" 2>/dev/null
    [[ -n $wm_pid ]] && kill "$wm_pid" 2>/dev/null
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}

# The main window's client area in twips, and the number of twips in a pixel.
readonly kClientWidthTwips=7110
readonly kClientHeightTwips=5655
readonly kTwipsPerPixel=15

started=$SECONDS
step() {
    printf '[%3ds] %s\n' $((SECONDS - started)) "$*"
}

shot() {  # shot NAME [WINDOW]: the whole screen, or one window as NAME-window.png
    if [[ $# -gt 1 ]]; then
        import -window "$2" "$shots/$1-window.png" 2>/dev/null
    else
        import -window root "$shots/$1.png" 2>/dev/null
    fi
}

# What the test saw when it failed: the screen, the windows on it, Vorlin's output and the report.
fail() {
    echo "FAIL: $*"
    if [[ -n ${DISPLAY:-} ]]; then
        shot failure
        echo "--- visible windows:"
        for window in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
            echo "$window \"$(xdotool getwindowname "$window" 2>/dev/null)\"" \
                "$(xdotool getwindowgeometry "$window" 2>/dev/null | tr -s '\n ' ' ')"
        done
    fi
    if [[ -n ${vorlin_pid:-} ]] && ! kill -0 "$vorlin_pid" 2>/dev/null; then
        echo "--- vorlin is no longer running"
    fi
    echo "--- vorlin's output:"
    cat "$work/vorlin.log" 2>/dev/null
    if [[ -n ${report:-} && -f $report ]]; then
        printf '%s\n' '--- results.txt (carriage returns shown as \r):'
        sed 's/\r$/\\r/' "$report"
        cp "$report" "$shots/results.txt"
    fi
    echo "--- screenshots kept in $shots"
    exit 1
}

# Popup menus are override-redirect windows; Qt may give them the program's name, which is also
# the title of its message boxes, so only windows that are not override-redirect are taken for
# windows and boxes. (grep reads all of xwininfo's output here, without -q, so that pipefail
# never sees xwininfo die of SIGPIPE.)
is_popup() {
    xwininfo -id "$1" 2>/dev/null | grep 'Override Redirect State: yes' >/dev/null
}

# The first visible window (not a popup menu) whose title is exactly NAME, waiting up to TIMEOUT
# seconds.
wait_for_window() {
    local name=$1 timeout=$2 window
    local deadline=$((SECONDS + timeout))
    while ((SECONDS < deadline)); do
        for window in $(xdotool search --onlyvisible --name "^${name//./\\.}\$" 2>/dev/null); do
            if ! is_popup "$window"; then
                echo "$window"
                return 0
            fi
        done
        if [[ -n ${vorlin_pid:-} ]] && ! kill -0 "$vorlin_pid" 2>/dev/null; then
            return 1
        fi
        sleep 0.2
    done
    return 1
}

# X Y WIDTH HEIGHT of a window's client area on the screen. (xdotool getwindowgeometry adds the
# frame's offset once more when a window manager has framed the window.)
window_geometry() {
    xwininfo -id "$1" 2>/dev/null | awk '
        /Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
        /^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 }
        END { if (w == "") exit 1; print x, y, w, h }'
}

is_viewable() {
    xwininfo -id "$1" 2>/dev/null | grep 'Map State: IsViewable' >/dev/null
}

wait_until_gone() {  # wait_until_gone WINDOW TIMEOUT
    local deadline=$((SECONDS + $2))
    while ((SECONDS < deadline)); do
        is_viewable "$1" || return 0
        sleep 0.2
    done
    return 1
}

# The text of a window as tesseract reads it, enlarged first since screen fonts are small, with
# every run of blanks made one blank.
read_text() {
    import -window "$1" "$work/ocr.png" 2>/dev/null &&
        convert "$work/ocr.png" -resize 300% -colorspace Gray "$work/ocr-large.png" &&
        tesseract "$work/ocr-large.png" - 2>/dev/null | tr -s ' \n' '  '
}

# Starts Xvfb on a free display of SIZE (e.g. 1024x768) and exports DISPLAY; sets xvfb_pid.
start_xvfb() {
    Xvfb -displayfd 5 -screen 0 "${1}x24" -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [[ -s $work/display ]] && break
        sleep 0.1
    done
    [[ -s $work/display ]] || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
    DISPLAY=:$(head -n 1 "$work/display")
    export DISPLAY
    step "Xvfb on $DISPLAY"
}

# Waits for a message box titled TITLE, shoots it as NAME, checks that it says TEXT, answers it
# with Return (OK, or Yes, the default button) and waits until it has gone.
answer_box() {
    local title=$1 text=$2 name=$3 box seen
    box=$(wait_for_window "$title" 60) || fail "no \"$title\" box saying \"$text\""
    sleep 0.3  # let it paint
    shot "$name"
    shot "$name" "$box"
    if ((have_ocr)); then
        seen=$(read_text "$box")
        # Only letters and digits are compared: tesseract may add a blank where the font leaves a
        # gap, or take one dot for a comma.
        [[ $(tr -cd '[:alnum:]' <<<"$seen") == *"$(tr -cd '[:alnum:]' <<<"$text")"* ]] ||
            fail "the \"$title\" box should say \"$text\"; tesseract read: $seen"
    fi
    timeout 5 xdotool windowfocus --sync "$box" 2>/dev/null
    xdotool key Return
    wait_until_gone "$box" 20 || fail "the \"$title\" box did not close on Return"
    step "\"$title\" box: $text"
}

# Main window geometry: the client area lies under the menu bar, whose height is what the window
# has beyond the client area's height.
main_window=""
client_x=0
client_y=0
scale_num=1
scale_den=1
locate_client_area() {
    local geometry x y width height
    geometry=$(window_geometry "$main_window") || fail "no geometry for the main window"
    read -r x y width height <<<"$geometry"
    scale_num=$width
    scale_den=$((kClientWidthTwips / kTwipsPerPixel))
    client_x=$x
    client_y=$((y + height - kClientHeightTwips * scale_num / (kTwipsPerPixel * scale_den)))
}
# Clicks the point LEFT, TOP, in twips from the top-left corner of the client area.
click_twips() {
    local left=$1 top=$2
    local px=$((client_x + left * scale_num / (kTwipsPerPixel * scale_den)))
    local py=$((client_y + top * scale_num / (kTwipsPerPixel * scale_den)))
    timeout 5 xdotool mousemove --sync "$px" "$py"
    xdotool click 1
}
# The centre of a control given by its twips rectangle.
click_centre() {  # click_centre LEFT TOP WIDTH HEIGHT
    click_twips $(($1 + $3 / 2)) $(($2 + $4 / 2))
}

main_keys() {  # sends keys to the main window
    timeout 5 xdotool windowfocus --sync "$main_window" 2>/dev/null
    xdotool key --delay 100 "$@"
}

# Opens the File menu with Alt+F, waits until it is up and chooses the item with access key KEY.
file_menu() {
    local key=$1 window
    for _ in 1 2; do
        main_keys alt+f
        for _ in $(seq 50); do
            for window in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
                if is_popup "$window"; then
                    xdotool key "$key"
                    return 0
                fi
            done
            sleep 0.1
        done
    done
    fail "Alt+F did not open the File menu"
}

