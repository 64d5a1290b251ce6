# Writes the AppStream metainfo from its template, with the summary in every
# language taken from the message bundles (the desktop entry's comment) and
# the releases taken from the change log (written by changelog.cmake).
#
#   cmake -DSOURCE_DIR=<checkout> -DTEMPLATE=<file.in> -DIDENTIFIER=<id>
#         -DPRODUCT=<name> -DPROGRAM=<executable name> -DRELEASES_FILE=<file>
#         -DPROJECT_LICENSE=<SPDX>
#         -DOUTPUT=<file> -P metainfo.cmake
cmake_minimum_required(VERSION 3.25)
foreach(required SOURCE_DIR TEMPLATE IDENTIFIER PRODUCT PROGRAM RELEASES_FILE PROJECT_LICENSE OUTPUT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "metainfo.cmake: ${required} is not set")
  endif()
endforeach()

function(xml_text out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(READ "${SOURCE_DIR}/shared/languages.json" languages)
string(JSON language_count LENGTH "${languages}")
math(EXPR last_language "${language_count} - 1")
set(SUMMARIES "")
foreach(index RANGE ${last_language})
  string(JSON code GET "${languages}" ${index} code)
  file(READ "${SOURCE_DIR}/locales/${code}.json" bundle)
  string(JSON summary ERROR_VARIABLE missing GET "${bundle}" desktop.comment)
  if(missing)
    message(FATAL_ERROR "locales/${code}.json has no \"desktop.comment\"")
  endif()
  xml_text(summary "${summary}")
  if(code STREQUAL "en")
    string(PREPEND SUMMARIES "  <summary>${summary}</summary>\n")
  else()
    string(APPEND SUMMARIES "  <summary xml:lang=\"${code}\">${summary}</summary>\n")
  endif()
endforeach()
string(REGEX REPLACE "\n$" "" SUMMARIES "${SUMMARIES}")
file(READ "${RELEASES_FILE}" RELEASES)
configure_file("${TEMPLATE}" "${OUTPUT}.tmp" @ONLY)
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
