#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop and a user get from it:
# the program folder lib/vorlin, the bin/ commands (also reached through a symbolic link), the
# desktop entry, the AppStream metadata, the icon and the man page. The desktop entry and the
# metadata also go through desktop-file-validate and appstreamcli when they are installed.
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
for program in vorlin fileprobe winhelp; do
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
for program in vorlin fileprobe; do
    command=$prefix/bin/$program
    if [[ -x $command ]] && grep -q "lib/vorlin/$program\"" "$command"; then
        pass "bin/$program starts lib/vorlin/$program"
    else
        fail "bin/$program is missing, not executable or starts something else"
    fi
done

# The desktop integration, all under the one application id.
desktop_file=$prefix/share/applications/$app_id.desktop
metainfo_file=$prefix/share/metainfo/$app_id.metainfo.xml
icon_file=$prefix/share/icons/hicolor/32x32/apps/$app_id.png
for file in "$desktop_file" "$metainfo_file" "$icon_file" "$prefix/share/man/man1/fileprobe.1"; do
    if [[ -s $file ]]; then
        pass "${file#"$prefix"/}"
    else
        fail "${file#"$prefix"/} is missing or empty"
    fi
done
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

if command -v desktop-file-validate >/dev/null; then
    if desktop-file-validate "$desktop_file"; then
        pass "desktop-file-validate"
    else
        fail "desktop-file-validate"
    fi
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

if ((failures > 0)); then
    echo "$failures check(s) failed; installed files:"
    (cd "$prefix" && find . | sort)
    exit 1
fi
echo "install layout: all checks passed"
