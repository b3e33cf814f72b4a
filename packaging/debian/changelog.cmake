# Writes the Debian package's changelog from CHANGELOG.md, so that the project keeps one
# changelog and the package's follows it:
#
#   cmake -DCHANGELOG=CHANGELOG.md -DOUTPUT=changelog -DPACKAGE=primelist -DVERSION=1.0.0
#         "-DMAINTAINER=Name <address>" -P packaging/debian/changelog.cmake
#
# CHANGELOG.md holds, after a title and an introduction, one "## VERSION - YYYY-MM-DD" section
# for each version, newest first, and may hold an "## Unreleased" section above them. A section
# holds paragraphs and list items ("- " at the start of a line, "  - " for an item within an
# item, continued on lines indented by two more spaces). Each version becomes one entry in
# Debian's format (what dpkg-parsechangelog reads), its items as the entry's "*" items and its
# paragraphs as plain lines, rewrapped to 78 columns; the entry is signed by MAINTAINER at
# midnight UTC of the section's date. The unreleased section is in no version, so it stays out. The newest
# version must be VERSION, the package's own: a version named in CMakeLists.txt but not
# described here, or the other way round, stops the build.
cmake_minimum_required(VERSION 3.20)
foreach(name IN ITEMS CHANGELOG OUTPUT PACKAGE VERSION MAINTAINER)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "changelog.cmake: -D${name}=... is needed")
  endif()
endforeach()

set(width 78)  # lintian's limit: a line of a Debian changelog's entry is under 80 columns

# CMake's lists are strings split at ";", and a "[" or "\" changes how they split: those three
# characters become control characters while the text is handled, and come back on output.
string(ASCII 1 semicolon_mark)
string(ASCII 2 open_bracket_mark)
string(ASCII 3 close_bracket_mark)
string(ASCII 4 backslash_mark)
function(encode text out)
  string(REPLACE "\\" "${backslash_mark}" text "${text}")
  string(REPLACE ";" "${semicolon_mark}" text "${text}")
  string(REPLACE "[" "${open_bracket_mark}" text "${text}")
  string(REPLACE "]" "${close_bracket_mark}" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
function(decode text out)
  string(REPLACE "${semicolon_mark}" ";" text "${text}")
  string(REPLACE "${open_bracket_mark}" "[" text "${text}")
  string(REPLACE "${close_bracket_mark}" "]" text "${text}")
  string(REPLACE "${backslash_mark}" "\\" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The day of the week of a date, 0 for Sunday (Sakamoto's method).
function(day_of_week year month day out)
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  if(month LESS 3)
    math(EXPR year "${year} - 1")
  endif()
  math(EXPR weekday "(${year} + ${year} / 4 - ${year} / 100 + ${year} / 400 + ${offset} + ${day}) % 7")
  set(${out} ${weekday} PARENT_SCOPE)
endfunction()

# The words of an item, rewrapped: the first line opens with `first`, the others with `rest`.
function(wrap words first rest out)
  set(lines "")
  set(line "${first}")
  set(line_has_word FALSE)
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(line_has_word AND length GREATER width)
      string(APPEND lines "${line}\n")
      set(line "${rest}${word}")
    elseif(line_has_word)
      string(APPEND line " ${word}")
    else()
      string(APPEND line "${word}")
    endif()
    set(line_has_word TRUE)
  endforeach()
  set(${out} "${lines}${line}\n" PARENT_SCOPE)
endfunction()

file(READ "${CHANGELOG}" text)
encode("${text}" text)
string(REPLACE "\n" ";" lines "${text}")

set(entries "")      # the finished entries, newest first
set(versions "")     # their versions, in the same order
set(section "")      # "", "unreleased" or "version"
set(body "")         # the current entry's items, wrapped
set(item_words "")   # the words of the item being read
set(item_depth -1)   # 0 for an item, 1 for an item within one, 2 for a paragraph; -1 between
set(line_number 0)

macro(finish_item)
  if(item_depth EQUAL 0)
    wrap("${item_words}" "  * " "    " wrapped)
    string(APPEND body "${wrapped}")
  elseif(item_depth EQUAL 1)
    wrap("${item_words}" "    - " "      " wrapped)
    string(APPEND body "${wrapped}")
  elseif(item_depth EQUAL 2)
    wrap("${item_words}" "  " "  " wrapped)
    string(APPEND body "${wrapped}")
  endif()
  set(item_words "")
  set(item_depth -1)
endmacro()

macro(finish_section)
  finish_item()
  if(section STREQUAL "version")
    if(body STREQUAL "")
      message(FATAL_ERROR "${CHANGELOG}: version ${version} says nothing")
    endif()
    day_of_week(${year} ${month} ${day} weekday)
    list(GET weekday_names ${weekday} weekday_name)
    math(EXPR month_index "${month} - 1")
    list(GET month_names ${month_index} month_name)
    string(APPEND entries
           "${PACKAGE} (${version}) unstable; urgency=medium\n\n${body}\n"
           " -- ${MAINTAINER}  ${weekday_name}, ${day} ${month_name} ${year} 00:00:00 +0000\n\n")
    list(APPEND versions "${version}")
  endif()
  set(body "")
endmacro()

set(weekday_names Sun Mon Tue Wed Thu Fri Sat)
set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)

foreach(line IN LISTS lines)
  math(EXPR line_number "${line_number} + 1")
  set(where "${CHANGELOG}:${line_number}")
  if(line MATCHES "^## (.*)$")
    finish_section()
    set(heading "${CMAKE_MATCH_1}")
    if(heading MATCHES "^Unreleased$")
      if(NOT versions STREQUAL "")
        message(FATAL_ERROR "${where}: the unreleased section comes before every version")
      endif()
      set(section "unreleased")
    elseif(heading MATCHES "^([0-9][0-9A-Za-z.+~]*) - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
      set(version "${CMAKE_MATCH_1}")
      set(year "${CMAKE_MATCH_2}")
      set(month "${CMAKE_MATCH_3}")
      set(day "${CMAKE_MATCH_4}")
      # Without their leading zeros, which math() would read as octal.
      string(REGEX REPLACE "^0" "" month "${month}")
      string(REGEX REPLACE "^0" "" day "${day}")
      if(month LESS 1 OR month GREATER 12 OR day LESS 1 OR day GREATER 31)
        message(FATAL_ERROR "${where}: no such date: ${heading}")
      endif()
      if(version IN_LIST versions)
        message(FATAL_ERROR "${where}: version ${version} has a section already")
      endif()
      set(section "version")
    else()
      message(FATAL_ERROR "${where}: a section is \"## Unreleased\" or \"## VERSION - YYYY-MM-DD\", not \"## ${heading}\"")
    endif()
  elseif(section STREQUAL "")
    # The title and the introduction.
  elseif(line MATCHES "^#")
    message(FATAL_ERROR "${where}: only \"## \" headings, one for each version")
  elseif(line MATCHES "^(  )?- (.*)$")
    finish_item()
    if(CMAKE_MATCH_1 STREQUAL "")
      set(item_depth 0)
    elseif(body STREQUAL "")
      message(FATAL_ERROR "${where}: an item within an item comes after an item")
    else()
      set(item_depth 1)
    endif()
    string(REGEX REPLACE " +" ";" item_words "${CMAKE_MATCH_2}")
  elseif(line MATCHES "^ +([^ ].*)$")
    if(item_depth EQUAL -1 OR item_depth EQUAL 2)
      message(FATAL_ERROR "${where}: an indented line continues a list item, and none is open")
    endif()
    string(REGEX REPLACE " +" ";" words "${CMAKE_MATCH_1}")
    list(APPEND item_words ${words})
  elseif(line MATCHES "^ *$")
    finish_item()  # a blank line ends an item or a paragraph
  else()
    if(NOT item_depth EQUAL 2)
      finish_item()
      set(item_depth 2)
    endif()
    string(REGEX REPLACE " +" ";" words "${line}")
    list(APPEND item_words ${words})
  endif()
endforeach()
finish_section()

if(versions STREQUAL "")
  message(FATAL_ERROR "${CHANGELOG}: no version, not even ${VERSION}")
endif()
list(GET versions 0 newest)
if(NOT newest STREQUAL VERSION)
  message(FATAL_ERROR "${CHANGELOG}: the newest version is ${newest}, but the package is ${VERSION} "
                      "(project() in CMakeLists.txt): a section \"## ${VERSION} - YYYY-MM-DD\" "
                      "is needed, or the version in CMakeLists.txt is not the one meant")
endif()

# No blank line after the last entry.
string(REGEX REPLACE "\n+$" "\n" entries "${entries}")
decode("${entries}" entries)
file(WRITE "${OUTPUT}.new" "${entries}")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
