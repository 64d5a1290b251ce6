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
#include <string_view>

namespace quorvel {

// Far deeper than any document of this program (a stored state nests six
// levels), far below what recursion can bear.
inline constexpr std::size_t kMaxJsonDepth = 64;

// The JSON value of `text`; a discarded value (`is_discarded()`) when the
// text is not one JSON value or nests arrays and objects deeper than
// `max_depth`. Never throws.
template <typename BasicJson = nlohmann::json>
BasicJson parse_bounded_json(std::string_view text, std::size_t max_depth = kMaxJsonDepth) {
  using Event = typename BasicJson::parse_event_t;
  // One pass: the parser keeps its own stack, and a container past the limit
  // is dropped as it opens, so nothing deep is ever built.
  bool too_deep = false;
  auto within_depth = [&](int depth, Event event, BasicJson&) {
    if (event != Event::object_start && event != Event::array_start) return true;
    if (static_cast<std::size_t>(depth) < max_depth) return true;
    too_deep = true;
    return false;
  };
  BasicJson value = BasicJson::parse(text, within_depth, false);
  if (too_deep) return BasicJson(BasicJson::value_t::discarded);
  return value;
}

}  // namespace quorvel
