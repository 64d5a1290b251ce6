#pragma once

// Parsing JSON that comes from outside the program: the update feed and a
// stored release, a second launch's hand-over, the pages' command calls
// (which carry imported files and whole record sections). Copying, comparing
// or writing a JSON value recurses once per level of nesting, so a small
// document nested a hundred thousand deep would overflow the stack long after
// it was parsed; such a document is refused while it is read.
//
// Thread-safety: plain functions over values; any thread.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel {

// Far deeper than any document of this program (a stored state nests six
// levels), far below what recursion can bear.
inline constexpr std::size_t kMaxJsonDepth = 64;

// Builds the value from nlohmann's SAX events, each in constant time (the
// library's callback parser walks an object's members at every member it
// closes, which made a records section of 20,000 entries take seconds).
// A container that would open deeper than the limit stops the parse.
template <typename BasicJson>
class BoundedJsonBuilder {
 public:
  using number_integer_t = typename BasicJson::number_integer_t;
  using number_unsigned_t = typename BasicJson::number_unsigned_t;
  using number_float_t = typename BasicJson::number_float_t;
  using string_t = typename BasicJson::string_t;
  using binary_t = typename BasicJson::binary_t;

  BoundedJsonBuilder(BasicJson& root, std::size_t max_depth) : root_(root), max_depth_(max_depth) {}

  bool null() { return leaf(BasicJson(nullptr)); }
  bool boolean(bool flag) { return leaf(BasicJson(flag)); }
  bool number_integer(number_integer_t number) { return leaf(BasicJson(number)); }
  bool number_unsigned(number_unsigned_t number) { return leaf(BasicJson(number)); }
  bool number_float(number_float_t number, const string_t&) { return leaf(BasicJson(number)); }
  bool string(string_t& text) { return leaf(BasicJson(std::move(text))); }
  bool binary(binary_t& bytes) { return leaf(BasicJson::binary(std::move(bytes))); }

  bool start_object(std::size_t) { return open(BasicJson::value_t::object); }
  bool start_array(std::size_t) { return open(BasicJson::value_t::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  // The member's place in the open object; a key given twice keeps the value
  // given last, as the member is simply assigned again.
  bool key(string_t& name) {
    member_ = &(*open_.back())[std::move(name)];
    return true;
  }

  template <typename Exception>
  bool parse_error(std::size_t, const std::string&, const Exception&) {
    return false;
  }

 private:
  bool leaf(BasicJson&& scalar) {
    add(std::move(scalar));
    return true;
  }

  // Places the value in the open container (or as the root); its address.
  BasicJson* add(BasicJson&& item) {
    if (open_.empty()) {
      root_ = std::move(item);
      return &root_;
    }
    BasicJson& container = *open_.back();
    if (container.is_array()) {
      container.push_back(std::move(item));
      return &container.back();
    }
    *member_ = std::move(item);
    return member_;
  }

  bool open(typename BasicJson::value_t type) {
    if (open_.size() >= max_depth_) return false;
    open_.push_back(add(BasicJson(type)));
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  BasicJson& root_;
  const std::size_t max_depth_;
  // The containers being filled, outermost first. An element's address holds
  // while it is open: its parent gains no further member until it closes.
  std::vector<BasicJson*> open_;
  BasicJson* member_ = nullptr;
};

// The JSON value of `text`; a discarded value (`is_discarded()`) when the
// text is not one JSON value or nests arrays and objects deeper than
// `max_depth`. Never throws; time linear in the text's length.
template <typename BasicJson = nlohmann::json>
BasicJson parse_bounded_json(std::string_view text, std::size_t max_depth = kMaxJsonDepth) {
  BasicJson value;
  BoundedJsonBuilder<BasicJson> builder(value, max_depth);
  // One pass; the parser keeps its own stack, and nothing deeper than the
  // limit is ever built.
  if (!BasicJson::sax_parse(text, &builder)) return BasicJson(BasicJson::value_t::discarded);
  return value;
}

}  // namespace quorvel
