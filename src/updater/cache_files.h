#pragma once

// Reading and writing the files of the update cache folder.

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace quorvel {

// The whole file as bytes.
Result<std::string> read_cache_file(const std::filesystem::path& path);

// Writes `bytes` as the whole file, replacing an earlier entry of that name
// without writing through it (see shell::write_new_file).
Status write_cache_file(const std::filesystem::path& path, std::string_view bytes);

// True when the folder has an entry of this name (of any kind).
bool cache_entry_exists(const std::filesystem::path& path);

// Deletes the entry when it exists.
Status remove_cache_entry(const std::filesystem::path& path);

}  // namespace quorvel
