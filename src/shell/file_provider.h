#pragma once

// The front-end files compiled into the program, looked up by key path and
// decompressed on each request.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/embedded_files.h"

namespace quorvel::shell {

class FileProvider {
 public:
  // `files` must outlive the provider (generated tables are static).
  explicit FileProvider(std::span<const EmbeddedFile> files,
                        std::vector<std::string> global_script_hashes = {});

  // The file's bytes, or nothing for a key that is not in the table (or a
  // stream that does not decompress). Keys begin with "/"; lookups are exact.
  std::optional<std::string> get(std::string_view key) const;

  // Script hashes ("'sha256-…'") that apply to every page, and those of one
  // page (none for any page of ours).
  const std::vector<std::string>& global_script_hashes() const { return global_hashes_; }
  std::vector<std::string> page_script_hashes(std::string_view key) const;

  std::vector<std::string> keys() const;

 private:
  std::span<const EmbeddedFile> files_;
  std::vector<std::string> global_hashes_;
};

// The media type the shell sends for a key, from its extension.
std::string_view media_type_for(std::string_view key);

}  // namespace quorvel::shell
