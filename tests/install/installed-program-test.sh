#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses the installed program as
# a user would: its files are where the desktop and the program look for them,
# it finds its own data there (not the build tree's), and it catalogues and
# searches a folder. Usage: installed-program-test.sh BUILD_DIR CMAKE VERSION
set -u
build=$1; cmake=${2:-cmake}; version=${3:-}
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
         share/quillmarsh/Places.tsv share/quillmarsh/Places-LICENSE.txt share/quillmarsh/Places-NOTICE.txt \
         share/doc/quillmarsh/README.md share/doc/quillmarsh/copyright share/doc/quillmarsh/changelog.gz \
         share/doc/quillmarsh/LICENSE.lzfse share/man/man1/quillmarsh.1.gz; do
  [ -s "$prefix/$f" ] || fail "not installed: $f"
done
[ -x "$prefix/bin/quillmarsh" ] || fail "bin/quillmarsh is not executable"
# The licence texts are documentation; beside the data they cover, a link to each.
for f in share/quillmarsh/models/LICENSE.word-vectors share/quillmarsh/models/ACKNOWLEDGEMENT.word-vectors.md \
         share/quillmarsh/models/LICENSE.centernet share/quillmarsh/Places-LICENSE.txt \
         share/quillmarsh/Places-NOTICE.txt; do
  target=$(readlink "$prefix/$f")
  [ -L "$prefix/$f" ] && [ "$(realpath "$prefix/$f")" = "$prefix/share/doc/quillmarsh/$(basename "$f")" ] \
    && [ "${target#/}" = "$target" ] || fail "$f is not a relative link into share/doc/quillmarsh: $target"
done

entry="$prefix/share/applications/quillmarsh.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate refused the entry"
grep -qx 'Icon=quillmarsh' "$entry" || fail "the entry does not name the installed icon"
if command -v appstreamcli > /dev/null; then
  appstreamcli validate --no-net "$prefix/share/metainfo/org.quillmarsh.Quillmarsh.metainfo.xml" > "$work/as.log" 2>&1 \
    || { cat "$work/as.log"; fail "appstreamcli refused the metainfo"; }
fi

qm="$prefix/bin/quillmarsh"
out=$("$qm" --version 2>&1) || fail "--version: $out"
[ "$out" = "quillmarsh $version" ] || fail "--version printed \"$out\", not the project's version $version"
out=$("$qm" info 2>&1) || fail "info: $out"
grep -qxF "Quillmarsh version: $version" <<< "$out" || fail "info does not show the version: $out"

# The man page has every command that --help lists, each with its own help.
commands=$("$qm" --help | sed -n '/^Commands:$/,/^$/p' | sed -n 's/^  \([a-z][a-z-]*\).*/\1/p' | sort -u)
[ -n "$commands" ] || fail "no commands in --help"
page=$(MANWIDTH=120 man -l "$prefix/share/man/man1/quillmarsh.1.gz" 2>&1) || fail "man -l: $page"
for c in $commands; do
  [ "$c" = help ] && continue
  grep -qE "^ +quillmarsh $c\$" <<< "$page" || fail "the man page has no section for \"$c\""
  grep -qF "usage: quillmarsh $c" <<< "$page" || fail "the man page lacks the usage of \"$c\""
done
for section in FILES ENVIRONMENT "EXIT STATUS\|Exit codes"; do
  grep -q "$section" <<< "$page" || fail "the man page has no $section"
done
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
