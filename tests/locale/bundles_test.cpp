// The bundle files as shipped: each one a flat object of non-empty texts with
// exactly the English keys and placeholders, and compiled in unchanged.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "locale/messages.h"

namespace quorvel {
namespace {

using Ordered = nlohmann::ordered_json;

Ordered read_bundle(std::string_view code) {
  std::ifstream in(std::string(QUORVEL_LOCALES_DIR) + "/" + std::string(code) + ".json");
  std::stringstream text;
  text << in.rdbuf();
  return Ordered::parse(text.str(), nullptr, /*allow_exceptions=*/false);
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Names of "{name}" placeholders and "{name, plural, ...}" forms.
std::set<std::string> placeholders(const std::string& text) {
  std::set<std::string> names;
  for (size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
    size_t end = open + 1;
    while (end < text.size() && is_name_char(text[end])) ++end;
    if (end > open + 1 && end < text.size() && (text[end] == '}' || text[end] == ',')) {
      names.insert(text.substr(open + 1, end - open - 1));
    }
  }
  return names;
}

TEST(Bundles, HaveTheEnglishKeysPlaceholdersAndNoEmptyText) {
  const std::set<std::string> counted_keys = {"duration.h", "duration.m", "overlay.catchUp",
                                              "state.acceptance"};
  const Ordered english = read_bundle("en");
  ASSERT_TRUE(english.is_object());
  EXPECT_EQ(english.size(), 255u);
  for (std::string_view code : kLanguageCodes) {
    SCOPED_TRACE(std::string(code));
    const Ordered bundle = read_bundle(code);
    ASSERT_TRUE(bundle.is_object()) << "does not parse as a JSON object";
    ASSERT_EQ(bundle.size(), english.size());
    auto it = bundle.begin();
    for (const auto& [key, english_text] : english.items()) {
      ASSERT_EQ(it.key(), key) << "keys differ or are out of order";
      ASSERT_TRUE(it.value().is_string()) << key;
      const std::string text = it.value().get<std::string>();
      EXPECT_FALSE(text.empty()) << key;
      std::set<std::string> expected = placeholders(english_text.get<std::string>());
      // A duration unit is given the number it follows, and a list of prayers
      // and its confirmation how many prayers they name, for languages whose
      // wording changes with it; others need not use it.
      if (counted_keys.contains(key)) {
        if (placeholders(text).contains("count")) {
          expected.insert("count");
        } else {
          expected.erase("count");
        }
      }
      EXPECT_EQ(placeholders(text), expected) << key;
      ++it;
    }
  }
}

TEST(Bundles, AreCompiledInFromTheSameFiles) {
  for (std::string_view code : kLanguageCodes) {
    const Ordered bundle = read_bundle(code);
    ASSERT_TRUE(bundle.is_object()) << code;
    for (const auto& [key, text] : bundle.items()) {
      EXPECT_EQ(translate(code, key), text.get<std::string>()) << code << " " << key;
    }
  }
}

}  // namespace
}  // namespace quorvel
