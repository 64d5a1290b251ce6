# The change log (Debian's format) is where each release's version, date and
# notes are written, once: a build ships the entry of its own version and
# those below it, as the change log and as the metainfo's releases. A
# version without an entry there is refused; nothing is ever stamped onto
# another release's entry.
#
# An entry, as scripts/release writes it:
#
#   quorvel (0.3.0) unstable; urgency=medium
#
#     * One line per change, wrapped with four blanks.
#
#    -- The Quorvel developers <support@quorvel.com>  Tue, 02 Mar 2027 12:00:00 +0000

# XML text: & < > escaped.
function(quorvel_xml_text out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Reads `changelog` for `version` (the program's spelling, 1.2.0-rc.1; the
# change log has Debian's, 1.2.0~rc.1) and sets in the caller:
#   <prefix>_TEXT      the change log from that version's entry down
#   <prefix>_RELEASES  the metainfo's <release> elements of the same entries
# Fails the configuration when the version has no entry.
function(quorvel_read_changelog changelog version prefix)
  file(READ "${changelog}" text)
  # Lines as a list: what a list would take apart is kept aside.
  string(REPLACE ";" "@SEMICOLON@" text "${text}")
  string(REPLACE "[" "@OPEN@" text "${text}")
  string(REPLACE "]" "@CLOSE@" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  string(REPLACE "-" "~" wanted "${version}")

  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(kept "")
  set(releases "")
  set(found FALSE)
  set(entry_version "")
  set(items "")
  set(item "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^quorvel \\(([^)]+)\\) ")
      set(entry_version "${CMAKE_MATCH_1}")
      set(items "")
      set(item "")
      if(entry_version STREQUAL wanted)
        set(found TRUE)
      endif()
    elseif(line MATCHES "^  \\* (.*)$")
      if(NOT item STREQUAL "")
        list(APPEND items "${item}")
      endif()
      set(item "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^    +(.*)$")
      string(APPEND item " ${CMAKE_MATCH_1}")
    elseif(line MATCHES "^ -- .*>  [A-Za-z]+, ([0-9]+) ([A-Za-z]+) ([0-9]+) ")
      if(NOT item STREQUAL "")
        list(APPEND items "${item}")
      endif()
      set(item "")
      set(day "${CMAKE_MATCH_1}")
      set(year "${CMAKE_MATCH_3}")
      list(FIND months "${CMAKE_MATCH_2}" month)
      if(month LESS 0)
        message(FATAL_ERROR "${changelog}: the date of ${entry_version} is not Debian's (\"Tue, 02 Mar 2027 12:00:00 +0000\")")
      endif()
      math(EXPR month "${month} + 1")
      if(found)
        string(LENGTH "${day}" length)
        if(length EQUAL 1)
          set(day "0${day}")
        endif()
        if(month LESS 10)
          set(month "0${month}")
        endif()
        string(REPLACE "~" "-" release_version "${entry_version}")
        list(LENGTH items count)
        if(count EQUAL 0)
          message(FATAL_ERROR "${changelog}: the entry of ${entry_version} says nothing (\"  * …\" lines)")
        elseif(count EQUAL 1)
          quorvel_xml_text(note "${items}")
          set(description "        <p>${note}</p>\n")
        else()
          set(description "        <ul>\n")
          foreach(note IN LISTS items)
            quorvel_xml_text(note "${note}")
            string(APPEND description "          <li>${note}</li>\n")
          endforeach()
          string(APPEND description "        </ul>\n")
        endif()
        string(APPEND releases
          "    <release version=\"${release_version}\" date=\"${year}-${month}-${day}\">\n"
          "      <description>\n${description}      </description>\n"
          "    </release>\n")
      endif()
    endif()
    if(found)
      string(APPEND kept "${line}\n")
    endif()
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "${changelog} has no entry of version ${version} (${wanted}): a release "
      "writes its own first (scripts/release VERSION --notes TEXT, or by hand: README, "
      "\"Making a release\")")
  endif()
  foreach(var kept releases)
    string(REPLACE "@SEMICOLON@" ";" ${var} "${${var}}")
    string(REPLACE "@OPEN@" "[" ${var} "${${var}}")
    string(REPLACE "@CLOSE@" "]" ${var} "${${var}}")
  endforeach()
  string(REGEX REPLACE "\n+$" "\n" kept "${kept}")
  string(REGEX REPLACE "\n$" "" releases "${releases}")
  set(${prefix}_TEXT "${kept}" PARENT_SCOPE)
  set(${prefix}_RELEASES "${releases}" PARENT_SCOPE)
endfunction()
