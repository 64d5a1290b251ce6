#pragma once

// A table of files compiled into the program by the build (see
// tools/embed_files.cpp). Keys are absolute paths such as "/index.html".

#include <cstddef>
#include <span>
#include <string_view>

namespace quorvel::shell {

struct EmbeddedFile {
  std::string_view key;
  std::string_view data;  // Brotli stream when `compressed`, else the bytes
  bool compressed;
};

}  // namespace quorvel::shell

// Each generated table defines one of these, under its own name.
#define QUORVEL_DECLARE_EMBEDDED_TABLE(name)   \
  namespace quorvel::embedded {                \
  std::span<const shell::EmbeddedFile> name(); \
  }
