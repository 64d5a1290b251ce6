#pragma once

// The message bundles and their lookup on the native side.
//
// One JSON object per language (locales/<code>.json) maps dotted message keys
// to templates. The same files are compiled into this program and bundled
// into the pages, so both halves always show the same texts.
//
// Every function here is safe to call from any thread. The bundles are parsed
// once, on the first lookup, and read without a lock afterwards. No lookup
// fails: an unknown or malformed language means English, and a key missing
// from a bundle falls back to the English text and then to the key itself.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/shared_lists.h"

namespace quorvel {

// Placeholder values, applied in order: {name} becomes value.
using MessageArguments = std::vector<std::pair<std::string, std::string>>;

// The language code of `tag`: its primary subtag (before the first "-" or
// "_"), compared without regard to ASCII case. "AR-eg" and "ar_EG" give "ar";
// an unknown, empty or malformed tag gives "en".
std::string_view resolve_locale(std::string_view tag);

// The template of `key` in `language` with each {name} of `arguments`
// replaced, in the given order. Placeholders without an argument stay as
// written; plural forms are left as they are (no native text uses one).
std::string translate(std::string_view language, std::string_view key,
                      const MessageArguments& arguments = {});

// `text` with the digits 0-9 written in the digits of `language` (Arabic-Indic
// for ar, Extended Arabic-Indic for fa, Bengali for bn); other languages keep
// ASCII digits.
std::string localize_digits(std::string_view language, std::string_view text);

// The CLDR cardinal plural category ("zero", "one", "two", "few", "many" or
// "other") of the whole number `count` in `language`, by ICU's rules.
std::string_view plural_category(std::string_view language, int64_t count);

// `text` with every plural form over `name` ("{name, plural, one {…} other
// {…}}") replaced by the branch that `count` selects in `language` ("=N",
// else its category, else "other"), each "#" in it written as the count.
std::string select_plural(std::string_view language, std::string_view text, std::string_view name,
                          int64_t count);

// A short duration such as "45m" or "1h 30m", rounded up to whole minutes;
// zero or a negative span gives "0m". Each unit may choose its form by its
// number ({count}), as Urdu hours do, and may write the number itself ("#"),
// as Arabic does to leave it out ("ساعة" is one hour); hours and minutes are
// joined as "duration.hoursMinutes" says ("ساعة و٥ دقائق").
std::string format_duration(std::string_view language, int64_t milliseconds);

}  // namespace quorvel
