#include "locale/messages.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "shell/embedded_files.h"

QUORVEL_DECLARE_EMBEDDED_TABLE(locale_files)

namespace quorvel {
namespace {

using Bundle = std::map<std::string, std::string, std::less<>>;

static_assert(kLanguageCodes[0] == "en", "English comes first: it is the fallback");

struct Bundles {
  // Same order as kLanguageCodes.
  std::array<Bundle, kLanguageCodes.size()> by_language;
};

// The bundles are part of the program: a missing or broken one is a defect of
// the build, never of the user's data, so it ends the process at once.
[[noreturn]] void broken_bundle(std::string_view code, const char* what) {
  std::fprintf(stderr, "message bundle %.*s: %s\n", static_cast<int>(code.size()), code.data(),
               what);
  std::abort();
}

Bundle parse_bundle(std::string_view code, std::string_view text) {
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded() || !json.is_object()) broken_bundle(code, "not a JSON object");
  Bundle bundle;
  for (const auto& [key, value] : json.items()) {
    // Only texts are templates; anything else is treated as missing.
    if (value.is_string()) bundle.emplace(key, value.get<std::string>());
  }
  return bundle;
}

Bundles load_bundles() {
  Bundles bundles;
  const auto files = embedded::locale_files();
  for (size_t i = 0; i < kLanguageCodes.size(); ++i) {
    // Appended, not `"/" + string`: GCC 12 warns wrongly on that at -O3 (-Wrestrict).
    std::string path = "/";
    path.append(kLanguageCodes[i]).append(".json");
    const auto file = std::find_if(files.begin(), files.end(),
                                   [&](const shell::EmbeddedFile& f) { return f.key == path; });
    if (file == files.end()) broken_bundle(kLanguageCodes[i], "missing from the program");
    bundles.by_language[i] = parse_bundle(kLanguageCodes[i], file->data);
  }
  return bundles;
}

const Bundles& bundles() {
  // Initialised once, even when several threads ask first at the same time.
  static const Bundles loaded = load_bundles();
  return loaded;
}

// ICU's cardinal rules of each language (the same rules the pages' Intl
// follows), in the order of kLanguageCodes; built once, then only read.
using PluralRuleSet = std::array<std::unique_ptr<const icu::PluralRules>, kLanguageCodes.size()>;

PluralRuleSet load_plural_rules() {
  PluralRuleSet rules;
  for (size_t i = 0; i < kLanguageCodes.size(); ++i) {
    const std::string code(kLanguageCodes[i]);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::PluralRules> made(
        icu::PluralRules::forLocale(icu::Locale(code.c_str()), status));
    // Without ICU's data every count is "other", the branch every form has.
    if (U_SUCCESS(status)) rules[i] = std::move(made);
  }
  return rules;
}

const PluralRuleSet& plural_rules() {
  static const PluralRuleSet loaded = load_plural_rules();
  return loaded;
}

size_t language_index(std::string_view code) {
  const auto it = std::find(kLanguageCodes.begin(), kLanguageCodes.end(), code);
  return static_cast<size_t>(it - kLanguageCodes.begin());
}

const std::string* find_template(size_t language, std::string_view key) {
  const Bundle& bundle = bundles().by_language[language];
  const auto it = bundle.find(key);
  return it == bundle.end() ? nullptr : &it->second;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

void replace_all(std::string& text, std::string_view pattern, std::string_view value) {
  std::string result;
  size_t from = 0;
  for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, from)) {
    result.append(text, from, at - from);
    result.append(value);
    from = at + pattern.size();
  }
  if (from == 0) return;
  result.append(text, from, std::string::npos);
  text = std::move(result);
}

// UTF-8 of the digit zero of each script; the other nine follow it in order
// and differ only in the last byte.
std::string_view digit_zero(std::string_view code) {
  if (code == "ar") return "\xD9\xA0";      // U+0660
  if (code == "fa") return "\xDB\xB0";      // U+06F0
  if (code == "bn") return "\xE0\xA7\xA6";  // U+09E6
  return {};
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The position of the "}" that closes the "{" at `open`, or npos.
size_t matching_brace(std::string_view text, size_t open) {
  int depth = 0;
  for (size_t at = open; at < text.size(); ++at) {
    if (text[at] == '{') ++depth;
    if (text[at] == '}' && --depth == 0) return at;
  }
  return std::string_view::npos;
}

// The branch of the plural body ("one {…} other {…}") for `exact` ("=N") or
// `category`, else "other"; nothing when none matches or the body is malformed.
std::string_view plural_branch(std::string_view body, std::string_view exact,
                               std::string_view category) {
  std::string_view by_category;
  std::string_view other;
  size_t at = 0;
  while (at < body.size()) {
    if (is_space(body[at])) {
      ++at;
      continue;
    }
    const size_t open = body.find('{', at);
    if (open == std::string_view::npos) break;
    std::string_view selector = body.substr(at, open - at);
    while (!selector.empty() && is_space(selector.back())) selector.remove_suffix(1);
    const size_t close = matching_brace(body, open);
    if (close == std::string_view::npos) break;
    const std::string_view branch = body.substr(open + 1, close - open - 1);
    if (selector == exact) return branch;
    if (selector == category) by_category = branch;
    if (selector == "other") other = branch;
    at = close + 1;
  }
  return by_category.data() != nullptr ? by_category : other;
}

}  // namespace

std::string_view plural_category(std::string_view language, int64_t count) {
  static constexpr std::array<std::string_view, 6> kCategories = {"zero", "one",  "two",
                                                                  "few",  "many", "other"};
  const auto& rules = plural_rules()[language_index(resolve_locale(language))];
  if (!rules) return "other";
  // Whole numbers up to 2^53 pass through a double exactly.
  std::string chosen;
  rules->select(static_cast<double>(count)).toUTF8String(chosen);
  const auto known = std::find(kCategories.begin(), kCategories.end(), chosen);
  if (known != kCategories.end()) return *known;
  return "other";
}

std::string select_plural(std::string_view language, std::string_view text, std::string_view name,
                          int64_t count) {
  const std::string number = std::to_string(count);
  const std::string exact = "=" + number;
  const std::string_view category = plural_category(language, count);
  std::string result;
  size_t from = 0;
  for (size_t open = text.find('{'); open != std::string_view::npos;
       open = text.find('{', open + 1)) {
    size_t end = open + 1;
    while (end < text.size() && is_name_char(text[end])) ++end;
    if (text.substr(open + 1, end - open - 1) != name || end >= text.size() || text[end] != ',') {
      continue;
    }
    size_t at = end + 1;
    while (at < text.size() && is_space(text[at])) ++at;
    if (text.substr(at, 7) != "plural,") continue;
    const size_t close = matching_brace(text, open);
    if (close == std::string_view::npos) break;
    std::string branch(plural_branch(text.substr(at + 7, close - at - 7), exact, category));
    replace_all(branch, "#", number);
    result.append(text, from, open - from);
    result.append(branch);
    from = close + 1;
    open = close;
  }
  result.append(text, from, std::string_view::npos);
  return result;
}

std::string_view resolve_locale(std::string_view tag) {
  const std::string_view primary = tag.substr(0, tag.find_first_of("-_"));
  if (!primary.empty()) {
    for (std::string_view code : kLanguageCodes) {
      if (equals_ignoring_ascii_case(primary, code)) return code;
    }
  }
  return kLanguageCodes[0];
}

std::string translate(std::string_view language, std::string_view key,
                      const MessageArguments& arguments) {
  const std::string* found = find_template(language_index(resolve_locale(language)), key);
  if (found == nullptr) found = find_template(0, key);
  std::string text = found != nullptr ? *found : std::string(key);
  for (const auto& [name, value] : arguments) replace_all(text, "{" + name + "}", value);
  return text;
}

std::string localize_digits(std::string_view language, std::string_view text) {
  const std::string_view zero = digit_zero(resolve_locale(language));
  if (zero.empty()) return std::string(text);
  std::string result;
  result.reserve(text.size() * zero.size());
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      result.append(zero.substr(0, zero.size() - 1));
      // No script's zero ends above 0xF6, so adding up to 9 stays in the byte.
      result.push_back(static_cast<char>(static_cast<unsigned char>(zero.back()) + (c - '0')));
    } else {
      result.push_back(c);
    }
  }
  return result;
}

std::string format_duration(std::string_view language, int64_t milliseconds) {
  constexpr int64_t kMinute = 60'000;
  // Clamped so that rounding up can never overflow.
  const int64_t clamped =
      std::clamp<int64_t>(milliseconds, 0, std::numeric_limits<int64_t>::max() - (kMinute - 1));
  const int64_t rounded = clamped + (kMinute - 1);
  const int64_t minutes = rounded / kMinute;
  // A unit follows its number ("5m"), or writes the number itself where its
  // form wants it ("# دقائق", "{count}"), which lets Arabic name one or two
  // without it ("دقيقة", "دقيقتان").
  const auto part = [&](int64_t value, std::string_view unit_key) {
    const std::string number = std::to_string(value);
    const std::string unit = translate(language, unit_key);
    const bool writes_count =
        unit.find('#') != std::string::npos || unit.find("{count}") != std::string::npos;
    const std::string chosen =
        select_plural(language, translate(language, unit_key, {{"count", number}}), "count", value);
    return writes_count ? chosen : number + chosen;
  };
  std::string text;
  if (rounded < 60 * kMinute) {
    text = part(minutes, "duration.m");
  } else {
    text = translate(language, "duration.hoursMinutes",
                     {{"hours", part(minutes / 60, "duration.h")},
                      {"minutes", part(minutes % 60, "duration.m")}});
  }
  return localize_digits(language, text);
}

}  // namespace quorvel
