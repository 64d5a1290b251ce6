#include "shell/file_provider.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace quorvel::shell {
namespace {

std::optional<std::string> decompress(std::string_view stream) {
  BrotliDecoderState* decoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (decoder == nullptr) return std::nullopt;
  std::string output;
  std::array<uint8_t, 64 * 1024> buffer{};
  size_t available_in = stream.size();
  const auto* next_in = reinterpret_cast<const uint8_t*>(stream.data());
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    size_t available_out = buffer.size();
    uint8_t* next_out = buffer.data();
    result = BrotliDecoderDecompressStream(decoder, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    output.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
  }
  BrotliDecoderDestroyInstance(decoder);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return output;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

FileProvider::FileProvider(std::span<const EmbeddedFile> files,
                           std::vector<std::string> global_script_hashes)
    : files_(files), global_hashes_(std::move(global_script_hashes)) {}

std::optional<std::string> FileProvider::get(std::string_view key) const {
  const auto file = std::find_if(files_.begin(), files_.end(),
                                 [&](const EmbeddedFile& f) { return f.key == key; });
  if (file == files_.end() || file->key.empty()) return std::nullopt;
  if (!file->compressed) return std::string(file->data);
  return decompress(file->data);
}

std::vector<std::string> FileProvider::page_script_hashes(std::string_view) const { return {}; }

std::vector<std::string> FileProvider::keys() const {
  std::vector<std::string> keys;
  for (const auto& file : files_) {
    if (!file.key.empty()) keys.emplace_back(file.key);
  }
  return keys;
}

std::string_view media_type_for(std::string_view key) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html"},   {".js", "text/javascript"},    {".css", "text/css"},
      {".woff2", "font/woff2"}, {".json", "application/json"}, {".svg", "image/svg+xml"},
      {".png", "image/png"},    {".ico", "image/x-icon"},
  };
  for (const auto& [extension, type] : kTypes) {
    if (ends_with(key, extension)) return type;
  }
  return "application/octet-stream";
}

}  // namespace quorvel::shell
