# Every target of ours links this for its warnings and sanitizer settings.
add_library(quorvel_options INTERFACE)
target_compile_options(quorvel_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Wunused
  -Woverloaded-virtual -Wimplicit-fallthrough
  $<$<BOOL:${QUORVEL_WERROR}>:-Werror>)
target_include_directories(quorvel_options INTERFACE "${PROJECT_SOURCE_DIR}/src")
if(QUORVEL_FUZZ)
  # Every library a fuzz target links is instrumented for the fuzzer's
  # coverage and checked by both sanitizers; any finding ends the run.
  target_compile_options(quorvel_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer -g -O1)
  target_link_options(quorvel_options INTERFACE -fsanitize=address,undefined)
endif()
if(QUORVEL_SANITIZE_THREAD)
  target_compile_options(quorvel_options INTERFACE -fsanitize=thread -g -O1)
  target_link_options(quorvel_options INTERFACE -fsanitize=thread)
endif()
