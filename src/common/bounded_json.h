#pragma once

// Parsing JSON that comes from outside the program: the update feed and a
// stored release, a second launch's hand-over, the pages' command calls
// (which carry imported files). Copying, comparing or writing a JSON value
// recurses once per level of nesting, so a small document nested a hundred
// thousand deep would overflow the stack long after it was parsed; such a
// document is refused while it is read.
//
// Thread-safety: plain functions over values; any thread.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace quorvel {

// Far deeper than any document of this program (a stored state nests six
// levels), far below what recursion can bear.
inline constexpr std::size_t kMaxJsonDepth = 64;

namespace detail {

// Counts the open arrays and objects and stops the parse at the first one
// past the limit.
template <typename BasicJson>
class DepthCheck final : public nlohmann::json_sax<BasicJson> {
 public:
  using number_integer_t = typename BasicJson::number_integer_t;
  using number_unsigned_t = typename BasicJson::number_unsigned_t;
  using number_float_t = typename BasicJson::number_float_t;
  using string_t = typename BasicJson::string_t;
  using binary_t = typename BasicJson::binary_t;

  explicit DepthCheck(std::size_t max_depth) : max_depth_(max_depth) {}

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return open(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool open() { return ++depth_ <= max_depth_; }
  bool close() {
    --depth_;
    return true;
  }

  std::size_t max_depth_;
  std::size_t depth_ = 0;
};

}  // namespace detail

// The JSON value of `text`; a discarded value (`is_discarded()`) when the
// text is not one JSON value or nests arrays and objects deeper than
// `max_depth`. Never throws.
template <typename BasicJson = nlohmann::json>
BasicJson parse_bounded_json(std::string_view text, std::size_t max_depth = kMaxJsonDepth) {
  detail::DepthCheck<BasicJson> check(max_depth);
  if (!BasicJson::sax_parse(text, &check, nlohmann::json::input_format_t::json, false)) {
    return BasicJson(BasicJson::value_t::discarded);
  }
  return BasicJson::parse(text, nullptr, false);
}

}  // namespace quorvel
