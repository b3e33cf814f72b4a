#!/bin/sh
# Checks a Debian package of primelist, as `cpack -G DEB` makes it, without installing it:
#
#   sh cmake/check-package.sh build/primelist_VERSION_ARCH.deb
#
# lintian (pedantic, its notes shown) finds no error and no warning that the package's own
# overrides do not explain; the package holds the program, its manual page, its changelog and
# copyright file and lintian's overrides; its changelog is in Debian's format, gzip'd, and its
# newest entry is the package's version; its copyright file is in Debian's machine-readable
# format, with a licence paragraph for each licence it names; the program carries no .comment
# section and is hardened as Debian builds its packages; and its manual page passes
# cmake/check-man-page.sh with the package's version in its footer. Needs lintian, dpkg-dev,
# binutils, devscripts (hardening-check), mandoc and man-db. Exits non-zero on any finding,
# after saying each.
set -eu
deb="$1"
here="$(cd "$(dirname "$0")" && pwd)"
failed=0
fail() {
  echo "check-package: $*" >&2
  failed=1
}

echo "lintian:"
lintian --fail-on error,warning --display-info --pedantic "$deb" ||
  fail "lintian finds errors or warnings that no override explains (above)"

unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
contents="$(dpkg-deb -c "$deb")"
for file in usr/bin/primelist usr/share/man/man1/primelist.1.gz usr/share/doc/primelist/changelog.gz \
            usr/share/doc/primelist/copyright usr/share/lintian/overrides/primelist; do
  printf '%s\n' "$contents" | grep -q " \./$file\$" || fail "the package holds no /$file"
done
version="$(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Package)" = primelist ] || fail "the package is not named primelist"

changelog="$unpacked/usr/share/doc/primelist/changelog.gz"
if [ -f "$changelog" ]; then
  gzip -dc "$changelog" >"$unpacked/changelog" || fail "the changelog is not gzip'd"
  newest="$(dpkg-parsechangelog -l "$unpacked/changelog" -S Version)" ||
    fail "dpkg-parsechangelog cannot read the changelog"
  [ "${newest:-}" = "$version" ] ||
    fail "the changelog's newest entry is ${newest:-none}, the package is $version"
fi

copyright="$unpacked/usr/share/doc/primelist/copyright"
if [ -f "$copyright" ]; then
  head -n 1 "$copyright" |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file does not open with the machine-readable format's Format line"
  # A licence named by its short name alone, in a Files paragraph, has a paragraph of its own
  # with its text; and every Files paragraph has its Copyright and License.
  awk '
    function end_paragraph() {
      if (files && !(copyright && license)) { print "a Files paragraph lacks Copyright or License"; bad = 1 }
      if (files && license && !text) named[name] = 1
      if (!files && license && text) defined[name] = 1
      files = copyright = license = text = 0
    }
    /^$/ { end_paragraph(); next }
    /^Files:/ { files = 1 }
    /^Copyright:/ { copyright = 1 }
    /^License:/ { license = 1; name = $2; text = 0 }
    /^[ \t]/ { if (license) text = 1 }
    END {
      end_paragraph()
      for (n in named) if (!(n in defined)) { print "no License paragraph for " n; bad = 1 }
      exit bad
    }' "$copyright" >"$unpacked/copyright-findings" ||
    fail "the copyright file: $(cat "$unpacked/copyright-findings")"
fi

program="$unpacked/usr/bin/primelist"
if [ -f "$program" ]; then
  if readelf -S -W "$program" | grep -q ' \.comment '; then
    fail "/usr/bin/primelist keeps its .comment section"
  fi
  # Debian 12's own C start files carry no control-flow protection marks, so no program linked
  # on it has them. Fortification is checked where it is made, in the build's compile flags (the
  # CI's package stage): the compiler proves every call of a fortifiable function in bounds, so
  # the program calls no checking variant (__memcpy_chk and the like), which hardening-check
  # would take for no fortification. The other features are required.
  if ! hardening-check --nocfprotection --nofortify "$program" >"$unpacked/hardening"; then
    cat "$unpacked/hardening" >&2
    fail "/usr/bin/primelist is not hardened (hardening-check, above)"
  fi
fi

page="$unpacked/usr/share/man/man1/primelist.1.gz"
if [ -f "$page" ]; then
  sh "$here/check-man-page.sh" "$page" "$version" || fail "its manual page (above)"
fi

[ "$failed" -eq 0 ] || exit 1
echo "check-package: $deb is clean"
