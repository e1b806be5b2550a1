#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop and a user get from it:
# the program folder lib/vorlin, the bin/ commands (also reached through a symbolic link), the
# desktop entries, the AppStream metadata, the icons, the man pages (also through mandoc's
# checker) and the completion. The
# desktop entries and the metadata also go through desktop-file-validate and appstreamcli when
# they are installed, and the Debian package made with cpack through lintian.
#
#   install_layout_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail

build_dir=$1
source_dir=$2
app_id=example.vorlin.Vorlin

work=$(mktemp -d "${TMPDIR:-/tmp}/vorlin-install.XXXXXX")
# Compiled databases go to the temporary folder, never to the home folder's cache.
export XDG_CACHE_HOME=$work/cache
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
pass() {
    echo "ok: $*"
}

if ! cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    echo "FAIL: cmake --install"
    exit 1
fi

# The program folder: the executables and every data file, byte for byte as committed.
program_folder=$prefix/lib/vorlin
for program in vorlin fileprobe fileprobe-window winhelp vorlin-image-reader; do
    if [[ -f $program_folder/$program && -x $program_folder/$program ]]; then
        pass "lib/vorlin/$program"
    else
        fail "lib/vorlin/$program is missing or not executable"
    fi
done
data_files=(Vorlin.dat Vorlin.hlp sbanner.bmp sbanner.txt)
for n in 0 1 2 3 4 5; do
    data_files+=("banner$n.bmp" "banner$n.txt")
done
for name in "${data_files[@]}"; do
    if cmp -s "$source_dir/data/$name" "$program_folder/$name"; then
        pass "lib/vorlin/$name"
    else
        fail "lib/vorlin/$name is missing or differs from data/$name"
    fi
done

# The commands start the programs of the program folder, which then find their data there:
# fileprobe reads Vorlin.dat from its own folder, so a file holding the database's first
# signature must be reported with it. The commands must also work through a symbolic link
# (as a user's ~/bin/vorlin might be), and so must a link to the real executable.
signature=$(sed -n '2{s/\r$//;p;q}' "$program_folder/Vorlin.dat")
sample=$work/sample.exe
printf 'MZ ... %s ...' "$signature" >"$sample"
mkdir -p "$work/links"
ln -s "$prefix/bin/fileprobe" "$work/links/fileprobe-command"
ln -s "../prefix/lib/vorlin/fileprobe" "$work/links/fileprobe-program"
for command in "$prefix/bin/fileprobe" "$work/links/fileprobe-command" \
    "$work/links/fileprobe-program"; do
    output=$("$command" "$sample" 2>/dev/null)
    status=$?
    if [[ $status -eq 1 && $output == "$sample: Found $signature" ]]; then
        pass "$command finds \"$signature\" with the installed database"
    else
        fail "$command: exit status $status, output: $output"
    fi
done
# fileprobe starts without Qt (its window is the program beside it), so a search from a script
# does not pay for loading Qt's libraries.
if readelf -d "$program_folder/fileprobe" | grep 'NEEDED' | grep -q 'libQt'; then
    fail "lib/vorlin/fileprobe links Qt: $(readelf -d "$program_folder/fileprobe" | grep libQt)"
elif ! readelf -d "$program_folder/fileprobe-window" | grep 'NEEDED' | grep -q 'libQt6Widgets'; then
    fail "lib/vorlin/fileprobe-window does not link Qt's widgets"
else
    pass "only lib/vorlin/fileprobe-window links Qt"
fi
for program in vorlin fileprobe; do
    command=$prefix/bin/$program
    if [[ -x $command ]] && grep -q "lib/vorlin/$program\"" "$command"; then
        pass "bin/$program starts lib/vorlin/$program"
    else
        fail "bin/$program is missing, not executable or starts something else"
    fi
done

# The watch's systemd user unit: written at install time with the prefix's fileprobe, a watch
# that found something counts as a success, and nothing enables it.
unit=$prefix/lib/systemd/user/vorlin-watch.service
if [[ -s $unit ]]; then
    grep -qx "ExecStart=$prefix/bin/fileprobe --watch --notify --quiet" "$unit" ||
        fail "vorlin-watch.service does not run the installed fileprobe --watch --notify --quiet"
    grep -qx 'SuccessExitStatus=1' "$unit" || fail "vorlin-watch.service: SuccessExitStatus=1"
    if [[ -n $(find "$prefix" -name '*.wants' -print -quit) ]]; then
        fail "the install enables a unit: $(find "$prefix" -name '*.wants')"
    fi
    # verify also opens the unit's Documentation= page with man: the prefix's own.
    mkdir -m 700 "$work/verify-runtime"
    if XDG_RUNTIME_DIR=$work/verify-runtime MANPATH=$prefix/share/man \
        systemd-analyze --user verify "$unit" \
        >"$work/verify.log" 2>&1; then
        pass "systemd-analyze --user verify vorlin-watch.service"
    else
        cat "$work/verify.log"
        fail "systemd-analyze --user verify vorlin-watch.service"
    fi
    # The drop-in the unit's comment tells a user to add with `systemctl --user edit` (the same
    # lines as the man page and the README), beside a copy of the unit: it must verify cleanly.
    mkdir -p "$work/units/vorlin-watch.service.d"
    cp "$unit" "$work/units/"
    sed -n 's/^#   //p' "$unit" >"$work/units/vorlin-watch.service.d/prefix.conf"
    if grep -qx 'Environment=WINEPREFIX=.*' "$work/units/vorlin-watch.service.d/prefix.conf" &&
        XDG_RUNTIME_DIR=$work/verify-runtime MANPATH=$prefix/share/man \
            systemd-analyze --user verify "$work/units/vorlin-watch.service" \
            >"$work/verify-dropin.log" 2>&1 &&
        ! grep -q 'prefix.conf' "$work/verify-dropin.log"; then
        pass "systemd-analyze --user verify vorlin-watch.service with its WINEPREFIX drop-in"
    else
        cat "$work/units/vorlin-watch.service.d/prefix.conf" "$work/verify-dropin.log"
        fail "the documented WINEPREFIX drop-in of vorlin-watch.service does not verify"
    fi
else
    fail "lib/systemd/user/vorlin-watch.service is missing or empty"
fi

# The desktop integration, all under the one application id.
desktop_file=$prefix/share/applications/$app_id.desktop
metainfo_file=$prefix/share/metainfo/$app_id.metainfo.xml
icon_file=$prefix/share/icons/hicolor/32x32/apps/$app_id.png
scalable_icon=$prefix/share/icons/hicolor/scalable/apps/$app_id.svg
for file in "$desktop_file" "$metainfo_file" "$icon_file" \
    "$prefix/share/bash-completion/completions/fileprobe"; do
    if [[ -s $file ]]; then
        pass "${file#"$prefix"/}"
    else
        fail "${file#"$prefix"/} is missing or empty"
    fi
done
# The man pages, compressed as Debian wants them, and readable by man.
for page in vorlin fileprobe; do
    file=$prefix/share/man/man1/$page.1.gz
    if [[ -s $file ]] && gzip -t "$file" && zcat "$file" | grep -q "^\.TH ${page^^} 1"; then
        pass "share/man/man1/$page.1.gz"
    else
        fail "share/man/man1/$page.1.gz is missing or not a gzip-compressed man page"
    fi
done
# Every man page as mandoc's checker reads it: no error, warning or style remark.
if command -v mandoc >/dev/null; then
    for file in "$prefix"/share/man/man*/*.gz; do
        # Keep the page's own name: mandoc checks the section against the last dot in the
        # whole path, and a temporary folder's random name may hold one.
        copy=$work/man/$(basename "$file" .gz)
        mkdir -p "$work/man"
        zcat "$file" >"$copy"
        remarks=$(cd "$work/man" && mandoc -Tlint -W style "${copy##*/}" 2>&1)
        if [[ -z $remarks ]]; then
            pass "mandoc -Tlint ${file#"$prefix"/}"
        else
            fail "mandoc -Tlint ${file#"$prefix"/}: $remarks"
        fi
    done
else
    echo "skipped: mandoc is not installed (Debian package mandoc)"
fi
if [[ -s $desktop_file ]]; then
    grep -qx 'Exec=vorlin' "$desktop_file" || fail "the desktop entry does not start the vorlin command"
    grep -qx "Icon=$app_id" "$desktop_file" || fail "the desktop entry does not name the icon $app_id"
fi
if [[ -s $metainfo_file ]]; then
    grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo_file" ||
        fail "the metadata does not name the desktop entry $app_id.desktop"
fi
# A PNG's header gives its width and height (bytes 17 to 24, big-endian).
if [[ -s $icon_file ]]; then
    size=$(od -An -tu1 -j16 -N8 "$icon_file" | tr -s ' ' | sed 's/^ //')
    if [[ $size == "0 0 0 32 0 0 0 32" ]]; then
        pass "the icon is 32 x 32"
    else
        fail "the icon's width and height bytes are $size, not 32 x 32"
    fi
fi

# fileprobe's "Open With" entry: hidden from the menus, offered for Windows programs, and
# starting the window (never a terminal nobody sees) on the chosen files.
probe_entry=$prefix/share/applications/example.vorlin.Fileprobe.desktop
if [[ -s $probe_entry ]]; then
    grep -qx 'Exec=fileprobe --window %F' "$probe_entry" || fail "fileprobe's entry: Exec"
    grep -qx 'NoDisplay=true' "$probe_entry" || fail "fileprobe's entry: NoDisplay"
    grep -qx 'Terminal=false' "$probe_entry" || fail "fileprobe's entry: Terminal"
    for type in application/x-ms-dos-executable application/x-msdownload \
        application/vnd.microsoft.portable-executable; do
        grep -q "^MimeType=.*$type;" "$probe_entry" || fail "fileprobe's entry lacks $type"
    done
    # The file manager runs the Exec line with the file for %F: the window must come up and stay,
    # writing nothing. It is ended after two seconds (status 124 from timeout).
    exec_line=$(sed -n 's/^Exec=fileprobe //p' "$probe_entry")
    mkdir -m 700 "$work/runtime" "$work/home"
    HOME=$work/home XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=offscreen \
        timeout 2 "$prefix/bin/fileprobe" ${exec_line/\%F/"$sample"} \
        >"$work/window.out" 2>"$work/window.err"
    status=$?
    # The offscreen platform itself remarks on window size hints; nothing else may be written.
    grep -v 'does not support propagateSizeHints' "$work/window.err" >"$work/window.left"
    if [[ $status -eq 124 && ! -s $work/window.out && ! -s $work/window.left ]]; then
        pass "fileprobe's entry opens the window on a file"
    else
        fail "fileprobe's entry: status $status, output: $(cat "$work/window.out" "$work/window.err")"
    fi
else
    fail "share/applications/example.vorlin.Fileprobe.desktop is missing or empty"
fi

if [[ -s $scalable_icon ]] && grep -q '<svg ' "$scalable_icon" && grep -q '</svg>' "$scalable_icon"; then
    pass "the scalable icon"
else
    fail "${scalable_icon#"$prefix"/} is missing or not an SVG picture"
fi

if command -v desktop-file-validate >/dev/null; then
    for entry in "$desktop_file" "$probe_entry"; do
        if desktop-file-validate "$entry"; then
            pass "desktop-file-validate ${entry##*/}"
        else
            fail "desktop-file-validate ${entry##*/}"
        fi
    done
else
    echo "skipped: desktop-file-validate is not installed (Debian package desktop-file-utils)"
fi
if command -v appstreamcli >/dev/null; then
    if appstreamcli validate --no-net "$metainfo_file"; then
        pass "appstreamcli validate"
    else
        fail "appstreamcli validate"
    fi
else
    echo "skipped: appstreamcli is not installed (Debian package appstream)"
fi

# The Debian package of this build, checked by lintian: no error and no warning. lintian is one
# of the packages `make deps` installs, so its absence is a failure, never a skip.
if command -v lintian >/dev/null && command -v cpack >/dev/null; then
    if (cd "$work" && cpack --config "$build_dir/CPackConfig.cmake" -B "$work/package") \
        >"$work/cpack.log" 2>&1; then
        deb=$(find "$work/package" -maxdepth 1 -name '*.deb' | head -n 1)
        if lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1; then
            pass "lintian: no error, no warning"
        else
            cat "$work/lintian.log"
            fail "lintian found errors or warnings"
        fi
        dpkg-deb -x "$deb" "$work/unpacked"
        grep -qx 'ExecStart=/usr/bin/fileprobe --watch --notify --quiet' \
            "$work/unpacked/usr/lib/systemd/user/vorlin-watch.service" ||
            fail "the package's vorlin-watch.service does not run /usr/bin/fileprobe"
        recommends=$(dpkg-deb -f "$deb" Recommends)
        suggests=$(dpkg-deb -f "$deb" Suggests)
        [[ $recommends == *xdg-utils* ]] || fail "the package does not recommend xdg-utils"
        # The completion it installs is loaded only by bash-completion.
        [[ $recommends == *bash-completion* ]] ||
            fail "the package does not recommend bash-completion"
        [[ $suggests == *wine* ]] || fail "the package does not suggest wine"
        dpkg-deb -c "$deb" >"$work/contents.txt"
        for path in usr/lib/vorlin/fileprobe usr/lib/vorlin/fileprobe-window \
            usr/share/doc/vorlin/copyright usr/share/doc/vorlin/changelog.gz \
            usr/share/man/man1/vorlin.1.gz usr/share/man/man1/fileprobe.1.gz \
            usr/lib/systemd/user/vorlin-watch.service \
            "usr/share/icons/hicolor/scalable/apps/$app_id.svg"; do
            grep -q " \./$path\$" "$work/contents.txt" || fail "the package lacks /$path"
        done
    else
        cat "$work/cpack.log"
        fail "cpack could not make the Debian package"
    fi
else
    fail "lintian or cpack is not installed (make deps installs lintian)"
fi

if ((failures > 0)); then
    echo "$failures check(s) failed; installed files:"
    (cd "$prefix" && find . | sort)
    exit 1
fi
echo "install layout: all checks passed"
