# Writes the Debian package's changelog from CHANGELOG.md, which the project keeps in the form
# of Keep a Changelog, so that the package's changelog follows the project's:
#
#   awk -v package=primelist -v version=1.2.0 -v maintainer="Name <address>" \
#       -f packaging/debian/changelog.awk CHANGELOG.md > changelog
#
# Each "## [VERSION] - YYYY-MM-DD" section becomes one entry in Debian's format, signed by the
# maintainer at midnight UTC of its date. Its lines are kept as they are, indented by two
# spaces: a "### Added" heading (Changed, Fixed, Removed) becomes "Added:", a list item's "- "
# becomes "* ", and code's backquotes go. The title, the introduction and "## [Unreleased]" stay
# out. The newest version must be the package's own: a version that CHANGELOG.md does not
# describe stops the build, and so does a line this script does not know.
function fail(message) {
  print FILENAME ":" FNR ": " message > "/dev/stderr"
  failed = 1
  exit 1
}

# The day of the week of a date, 0 for Sunday (Sakamoto's method).
function weekday(year, month, day) {
  if (month < 3) year--
  return (year + int(year / 4) - int(year / 100) + int(year / 400) + \
          substr("032503514624", month, 1) + day) % 7
}

function end_entry() {
  if (trailer != "" && body == 0) fail("version " entry_version " says nothing")
  if (trailer != "") {
    lines[++count] = ""
    lines[++count] = trailer
    lines[++count] = ""
  }
  trailer = ""
  body = 0
}

BEGIN {
  split("Sun Mon Tue Wed Thu Fri Sat", day_names, " ")
  split("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", month_names, " ")
}

/^## \[Unreleased\]$/ {
  if (versions > 0) fail("the Unreleased section comes before every version")
  end_entry()
  next
}

/^## / {
  end_entry()
  if ($0 !~ /^## \[[0-9][0-9A-Za-z.+~]*\] - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$/)
    fail("a section is \"## [Unreleased]\" or \"## [VERSION] - YYYY-MM-DD\", not \"" $0 "\"")
  entry_version = substr($2, 2, length($2) - 2)
  split($4, date, "-")
  if (versions == 0 && entry_version != version)
    fail("the newest version is " entry_version ", but the package is " version \
         " (project() in CMakeLists.txt)")
  versions++
  lines[++count] = package " (" entry_version ") unstable; urgency=medium"
  lines[++count] = ""
  trailer = " -- " maintainer "  " day_names[weekday(date[1] + 0, date[2] + 0, date[3] + 0) + 1] \
            ", " date[3] " " month_names[date[2] + 0] " " date[1] " 00:00:00 +0000"
  next
}

trailer == "" { next }  # the title, the introduction, the Unreleased section

/^### [A-Z][a-z]*$/ {
  if (body++ > 0) lines[++count] = ""  # a blank line between the groups
  lines[++count] = "  " substr($0, 5) ":"
  next
}

/^$/ { next }

/^#/ { fail("a heading within a version is \"### Added\" (Changed, Fixed, Removed)") }

{
  line = $0
  gsub(/`/, "", line)
  sub(/^- /, "* ", line)
  lines[++count] = "  " line
  body++
}

END {
  if (failed) exit 1
  end_entry()
  if (versions == 0) fail("no version, not even " version)
  for (i = 1; i < count; i++) print lines[i]  # no blank line after the last entry
}
