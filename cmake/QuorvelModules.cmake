# Loadable modules: shared objects the program loads the first time it needs
# them (src/shell/modules.h), so that their libraries are not mapped at start.
#
# Installed: the program in ${CMAKE_INSTALL_BINDIR}, the modules in
# ${QUORVEL_MODULE_INSTALL_DIR} (${CMAKE_INSTALL_LIBDIR}/quorvel). The program
# finds them by the path from its own folder to that one, which the build
# tree repeats: the program is built in src/main, so the modules go to
# src/main/<that path>.
include(GNUInstallDirs)
set(QUORVEL_MODULE_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/quorvel")
file(RELATIVE_PATH QUORVEL_MODULE_DIR_FROM_BIN "/prefix/${CMAKE_INSTALL_BINDIR}"
  "/prefix/${QUORVEL_MODULE_INSTALL_DIR}")
cmake_path(ABSOLUTE_PATH QUORVEL_MODULE_DIR_FROM_BIN
  BASE_DIRECTORY "${PROJECT_BINARY_DIR}/src/main" NORMALIZE
  OUTPUT_VARIABLE QUORVEL_MODULE_BUILD_DIR)

# quorvel_module(<target> <file name> SOURCES ... LIBS ...): a module built
# into the build tree's module folder, exporting only what its sources mark
# with QUORVEL_MODULE_ENTRY.
function(quorvel_module target file_name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE quorvel_options ${ARG_LIBS})
  target_compile_definitions(${target} PRIVATE
    "QUORVEL_MODULE_ENTRY=extern \"C\" __attribute__((visibility(\"default\")))")
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME "${file_name}"
    SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY "${QUORVEL_MODULE_BUILD_DIR}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# quorvel_helper(<target> <file name> SOURCES ... LIBS ...): a helper program
# that the program starts for rare work of its own, built into the same
# folder as the modules and found there the same way.
function(quorvel_helper target file_name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE quorvel_options ${ARG_LIBS})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME "${file_name}"
    RUNTIME_OUTPUT_DIRECTORY "${QUORVEL_MODULE_BUILD_DIR}")
endfunction()
