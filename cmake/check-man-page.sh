#!/bin/sh
# Checks primelist's manual page as the build installs it (build/doc/primelist.1, or the
# gzip'd page of a package):
#
#   sh cmake/check-man-page.sh PAGE [VERSION]
#
# mandoc's lint finds nothing at its warning level; the page's placeholders are filled in (the
# build's configure_file), and its footer names VERSION when it is given; the description on its
# NAME line, which whatis and apropos show, has at most 50 characters, so that they show it
# whole; and rendered by man at 60, 80 and 120 columns, every line fits the width, examples
# too, and the program's prompts read byte for byte as the program writes them: each line that
# shows a part of one shows all of it, with single spaces, neither padded by the justification
# of the line, nor broken, nor hyphenated. Any message of man or groff on standard error fails
# it too. Needs mandoc and man-db. Exits non-zero on any finding, after saying each.
set -eu
page="$1"
version="${2:-}"
failed=0
fail() {
  printf 'check-man-page: %s\n' "$*" >&2
  failed=1
}

text_of_page() {
  case "$page" in
    *.gz) gzip -dc "$page" ;;
    *) cat "$page" ;;
  esac
}

mandoc -T lint -W warning "$page" || fail "mandoc -T lint -W warning finds the above in $page"

placeholders="$(text_of_page | grep -o '@[A-Za-z_]*@' | sort -u | tr '\n' ' ')"
[ -z "$placeholders" ] || fail "$page still holds $placeholders(is it the page the build made?)"
if [ -n "$version" ]; then
  text_of_page | grep -q "^\.TH .*\"primelist $version\"" ||
    fail "the footer of $page does not name primelist $version"
fi

# The NAME line as man-db's index reads it (lexgrog): "primelist - DESCRIPTION".
max_description=50
whatis_line="$(lexgrog "$page" | sed -n 's/^[^"]*"\(.*\)"$/\1/p')"
description="${whatis_line#primelist - }"
if [ -z "$whatis_line" ] || [ "$description" = "$whatis_line" ]; then
  fail "lexgrog finds no NAME line \"primelist - ...\" in $page"
elif [ "$(printf '%s' "$description" | LC_ALL=C.UTF-8 wc -m)" -gt "$max_description" ]; then
  fail "the NAME line's description has more than $max_description characters: $description"
fi

# check_prompt WIDTH RENDERED PROMPT PATTERN: PROMPT appears, and every line that matches the
# extended regular expression PATTERN (a part of the prompt) holds the whole prompt.
check_prompt() {
  if ! printf '%s\n' "$2" | grep -qF -- "$3"; then
    fail "at $1 columns, \"$3\" appears nowhere"
  fi
  printf '%s\n' "$2" | grep -E -- "$4" | grep -vF -- "$3" | while IFS= read -r line; do
    printf 'check-man-page: at %s columns, a line shows part of "%s": %s\n' "$1" "$3" "$line" >&2
  done
  if printf '%s\n' "$2" | grep -E -- "$4" | grep -qvF -- "$3"; then
    failed=1
  fi
}

errors="$(mktemp)"
trap 'rm -f "$errors"' EXIT
for width in 60 80 120; do
  rendered="$(MANWIDTH=$width LC_ALL=C.UTF-8 man -l "$page" 2>"$errors")" ||
    fail "man -l $page fails at $width columns"
  if [ -s "$errors" ]; then
    fail "man -l $page at $width columns says: $(cat "$errors")"
  fi
  # grep counts characters in a UTF-8 locale (man writes its hyphens and quotes in UTF-8).
  wide="$(printf '%s\n' "$rendered" | LC_ALL=C.UTF-8 grep -E "^.{$((width + 1))}" || true)"
  if [ -n "$wide" ]; then
    fail "at $width columns, lines are wider than $width: $wide"
  fi
  check_prompt "$width" "$rendered" "ente rnumber :" '(^|[^[:alnum:]])ente([^[:alnum:]]|$)|rnum|(^|[[:space:]])ber +:'
  check_prompt "$width" "$rendered" "continue(y/n):" 'continue[(]|[(]y/n[)]|tinue[(]'
done
[ "$failed" -eq 0 ] || exit 1
echo "check-man-page: $page is clean at 60, 80 and 120 columns"
