#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses the installed program as
# a user would: its files are where the desktop and the program look for them,
# it finds its own data there (not the build tree's), and it catalogues and
# searches a folder. Usage: installed-program-test.sh BUILD_DIR CMAKE
set -u
build=$1; cmake=${2:-cmake}
work=$(mktemp -d -t qm-install.XXXXXX)
trap 'rm -rf "$work"' EXIT
prefix=$(realpath -m "$work/prefix")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A fresh user: installing must leave their settings alone, and the program
# must not reach a session bus of the machine.
export HOME="$work/home"; mkdir -p "$HOME"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" QT_QPA_PLATFORM=offscreen
unset QUILLMARSH_MODEL_DIR

"$cmake" --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install"; exit 1; }
[ -e "$HOME/.config/mimeapps.list" ] && fail "cmake --install changed the user's default applications"

for f in bin/quillmarsh lib/quillmarsh/libquillmarsh-readers.so lib/quillmarsh/libquillmarsh-window.so \
         share/applications/quillmarsh.desktop \
         share/icons/hicolor/scalable/apps/quillmarsh.svg \
         share/metainfo/org.quillmarsh.Quillmarsh.metainfo.xml \
         share/quillmarsh/models/word-vectors.bin share/quillmarsh/models/LICENSE.word-vectors \
         share/quillmarsh/models/ACKNOWLEDGEMENT.word-vectors.md \
         share/quillmarsh/models/centernet.json share/quillmarsh/models/centernet.bin \
         share/quillmarsh/models/LICENSE.centernet \
         share/quillmarsh/Places.tsv share/quillmarsh/Places-LICENSE.txt share/quillmarsh/Places-NOTICE.txt; do
  [ -s "$prefix/$f" ] || fail "not installed: $f"
done
[ -x "$prefix/bin/quillmarsh" ] || fail "bin/quillmarsh is not executable"

entry="$prefix/share/applications/quillmarsh.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate refused the entry"
grep -qx 'Icon=quillmarsh' "$entry" || fail "the entry does not name the installed icon"
if command -v appstreamcli > /dev/null; then
  appstreamcli validate --no-net "$prefix/share/metainfo/org.quillmarsh.Quillmarsh.metainfo.xml" > "$work/as.log" 2>&1 \
    || { cat "$work/as.log"; fail "appstreamcli refused the metainfo"; }
fi

qm="$prefix/bin/quillmarsh"
out=$("$qm" info 2>&1) || fail "info: $out"
status=$("$qm" model status 2>&1) || fail "model status: $status"
for line in "Word vectors: $prefix/share/quillmarsh/models/word-vectors.bin" \
            "Image-label model: $prefix/share/quillmarsh/models/centernet.json" \
            "Place names: $prefix/share/quillmarsh/Places.tsv" \
            "Meaning search uses: Built-in word vectors (English)"; do
  grep -qxF "$line" <<< "$status" || fail "model status lacks \"$line\": $status"
done

mkdir -p "$work/folder/letters"
printf 'the harbour master wrote\n' > "$work/folder/letters/harbour-report.txt"
out=$("$qm" scan "$work/folder" 2>&1) || fail "scan: $out"
out=$("$qm" search harbour 2>&1) || fail "search: $out"
grep -q 'harbour-report.txt' <<< "$out" || fail "search did not find the scanned file: $out"
# The file readers come from the installed module (the build tree's is not
# looked for): a standard scan reads the document's words.
out=$("$qm" scan "$work/folder" --profile standard 2>&1) || fail "standard scan: $out"
grep -q 'file readers' <<< "$out" && fail "the installed program did not load its file readers: $out"
out=$("$qm" search content:master 2>&1) || fail "content search: $out"
grep -q 'harbour-report.txt' <<< "$out" || fail "the scan did not read the document's words: $out"

[ "$failures" -eq 0 ] && echo "installed program: all checks passed"
exit $((failures > 0))
