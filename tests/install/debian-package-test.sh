#!/usr/bin/env bash
# Builds the Debian package as `./dev package` does (CPack over the build),
# into a temporary folder, and checks it as Debian checks its own packages:
# lintian --pedantic finds no error and no warning (when lintian is
# installed), Depends names what the window and the single instance need
# beyond the linked libraries, and there are no maintainer scripts (the
# desktop database and the icon cache are renewed by their own triggers).
# Usage: debian-package-test.sh BUILD_DIR CPACK
set -u
build=$1; cpack=${2:-cpack}
work=$(mktemp -d -t qm-deb.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

(cd "$build" && "$cpack" -G DEB -B "$work" > "$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; exit 1; }
deb=$(ls "$work"/quillmarsh_*.deb 2>/dev/null)
[ -f "$deb" ] || { cat "$work/cpack.log"; fail "no package written"; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
for p in libqt6svg6 qt6-image-formats-plugins "default-dbus-session-bus | dbus-session-bus" libqt6widgets6; do
  grep -qF "$p" <<< "$depends" || fail "Depends lacks $p: $depends"
done
for p in libqt6svg6 qt6-image-formats-plugins; do
  grep -qw "$p" <<< "$recommends" && fail "$p is only recommended: $recommends"
done
scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E 'inst$|rm$')
[ -z "$scripts" ] || fail "maintainer scripts: $scripts"

if command -v lintian > /dev/null; then
  lintian --pedantic --info --no-tag-display-limit "$deb" > "$work/lintian.log" 2>&1
  if grep -qE '^[EW]: ' "$work/lintian.log"; then
    cat "$work/lintian.log"
    fail "lintian found errors or warnings"
  fi
else
  echo "lintian is not installed: the package was not checked with it"
fi

[ "$failures" -eq 0 ] && echo "Debian package: all checks passed"
exit $((failures > 0))
