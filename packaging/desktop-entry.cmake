# Writes the launcher's desktop entry, its texts in every language taken
# from the message bundles, so that a translation lives in one place.
#
#   cmake -DSOURCE_DIR=<checkout> -DIDENTIFIER=<id>
#         -DPROGRAM=<executable name> -DOUTPUT=<file> -P desktop-entry.cmake
cmake_minimum_required(VERSION 3.25)
foreach(required SOURCE_DIR IDENTIFIER PROGRAM OUTPUT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "desktop-entry.cmake: ${required} is not set")
  endif()
endforeach()

# A value of a desktop entry: UTF-8 without control characters (checked by
# the caller's validator too), with the key file's escapes for backslashes.
string(ASCII 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31
  control_characters)
function(entry_value out text what)
  if(text MATCHES "[${control_characters}]")
    message(FATAL_ERROR "desktop-entry.cmake: ${what} holds a control character")
  endif()
  string(REPLACE "\\" "\\\\" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(READ "${SOURCE_DIR}/shared/languages.json" languages)
string(JSON language_count LENGTH "${languages}")
math(EXPR last_language "${language_count} - 1")

set(fields "Name:native.title" "GenericName:desktop.genericName" "Comment:desktop.comment"
           "Keywords:desktop.keywords")
foreach(field ${fields})
  string(REPLACE ":" ";" pair "${field}")
  list(GET pair 0 key)
  set(lines_${key} "")
endforeach()

foreach(index RANGE ${last_language})
  string(JSON code GET "${languages}" ${index} code)
  file(READ "${SOURCE_DIR}/locales/${code}.json" bundle)
  foreach(field ${fields})
    string(REPLACE ":" ";" pair "${field}")
    list(GET pair 0 key)
    list(GET pair 1 message)
    string(JSON text ERROR_VARIABLE missing GET "${bundle}" "${message}")
    if(missing)
      message(FATAL_ERROR "locales/${code}.json has no \"${message}\"")
    endif()
    entry_value(text "${text}" "${message} of locales/${code}.json")
    if(key STREQUAL "Keywords" AND NOT text MATCHES ";$")
      string(APPEND text ";")
    endif()
    if(code STREQUAL "en")
      # The untranslated value is the English one.
      string(PREPEND lines_${key} "${key}=${text}\n")
    else()
      string(APPEND lines_${key} "${key}[${code}]=${text}\n")
    endif()
  endforeach()
endforeach()

set(entry "[Desktop Entry]\nType=Application\nVersion=1.4\n")
foreach(field ${fields})
  string(REPLACE ":" ";" pair "${field}")
  list(GET pair 0 key)
  string(APPEND entry "${lines_${key}}")
endforeach()
# Exec names the program without a folder, so that the installed tree can
# live under any prefix on PATH; the window's class is the identifier
# (the program sets it), which ties the windows to this entry.
string(APPEND entry
  "Icon=${IDENTIFIER}\n"
  "Exec=${PROGRAM}\n"
  "Terminal=false\n"
  "Categories=Utility;Clock;\n"
  "StartupWMClass=${IDENTIFIER}\n"
  "X-GNOME-SingleWindow=true\n")
file(WRITE "${OUTPUT}.tmp" "${entry}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
