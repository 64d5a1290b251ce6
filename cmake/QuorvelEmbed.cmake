# quorvel_embed_directory(<target> SYMBOL <name> DIRECTORY <dir> [COMPRESS] DEPENDS <files...>)
# Compiles every file under <dir> into a static library <target> as a table
# named <name> (see shell/embedded_files.h).
function(quorvel_embed_directory target)
  cmake_parse_arguments(ARG "COMPRESS" "SYMBOL;DIRECTORY" "DEPENDS" ${ARGN})
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp")
  set(flags)
  if(ARG_COMPRESS)
    list(APPEND flags --brotli)
  endif()
  add_custom_command(
    OUTPUT "${out}"
    COMMAND quorvel_embed_files --symbol ${ARG_SYMBOL} ${flags} --root "${ARG_DIRECTORY}" --out "${out}"
    DEPENDS quorvel_embed_files ${ARG_DEPENDS}
    COMMENT "Embedding ${ARG_DIRECTORY} as ${ARG_SYMBOL}"
    VERBATIM)
  add_library(${target} STATIC "${out}")
  target_link_libraries(${target} PUBLIC quorvel_options)
  # A file is one string literal, far over the 65536 characters the standard
  # asks compilers to take; GCC and clang take any length.
  # (on the file, so that it comes after -Wpedantic)
  set_source_files_properties("${out}" PROPERTIES COMPILE_OPTIONS -Wno-overlength-strings)
endfunction()
