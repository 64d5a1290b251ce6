# Every library and tool the build looks up, found once here; the folders
# link the imported targets (PkgConfig::<NAME>, GTest::…) and use the
# QUORVEL_<TOOL> paths.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(nlohmann_json 3 REQUIRED)

# The program.
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
pkg_check_modules(DESKTOP REQUIRED IMPORTED_TARGET
  gtk+-3.0 webkit2gtk-4.1 ayatana-appindicator3-0.1 keybinder-3.0)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
# The helper programs (QuorvelModules.cmake): quorvel-http and
# quorvel-chime.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(PULSE_SIMPLE REQUIRED IMPORTED_TARGET libpulse-simple)
# The plural rules of the native texts; WebKit loads the same ICU already.
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
set(pkg_targets BROTLI GIO DESKTOP X11 SODIUM CURL PULSE_SIMPLE ICU)

# The manual page and change log of the package are compressed with it.
find_program(QUORVEL_GZIP gzip REQUIRED)

if(QUORVEL_TESTS)
  find_package(GTest REQUIRED)
  # The update tests sign and serve releases of their own.
  pkg_check_modules(OPENSSL REQUIRED IMPORTED_TARGET openssl)
  list(APPEND pkg_targets OPENSSL)
  # The checks written in Python: Debian's python3 (with its fonttools and
  # brotli), not any other on PATH.
  find_program(QUORVEL_DEBIAN_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
  # The install-layout test runs Debian's validators of the install tree.
  find_program(QUORVEL_DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
  find_program(QUORVEL_APPSTREAMCLI appstreamcli REQUIRED)
endif()

# Library headers are not ours to keep warning-free.
foreach(name ${pkg_targets})
  get_target_property(dirs PkgConfig::${name} INTERFACE_INCLUDE_DIRECTORIES)
  if(dirs)
    set_target_properties(PkgConfig::${name} PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${dirs}")
  endif()
endforeach()
