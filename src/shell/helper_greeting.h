#pragma once

// The first thing the program and a helper program say to each other
// (helper_process.h): one line naming the build each belongs to. Helpers are
// found by path at each start, so after an upgrade or a half install the
// program may meet a helper of another build, whose frames mean something
// else; each end refuses the other's line unless it names its own build.
//
// The line: "quorvel-helper-build " followed by the identity and a line
// break. The identity is the program's version and a hash of the files that
// define what the two ends say ("0.2.1 build 1a2b3c4d5e6f"), both written
// in by the build.
//
// Thread-safety: plain functions; any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::shell {

// A greeting line is no longer than this, its line break included.
inline constexpr size_t kMaxGreetingBytes = 256;

// This build's identity.
std::string_view build_identity();

// The greeting line for `identity`, its line break included.
std::string greeting_line(std::string_view identity = build_identity());

// The identity a greeting names (`line` without its line break), or nothing
// when it is no greeting.
std::optional<std::string> greeting_identity(std::string_view line);

// For a helper's `main`: writes its greeting to standard output and reads the
// program's line from standard input, no further. False when that line is
// missing or names another build; a line on standard error then names
// `helper_name` and both builds.
bool greet_program(std::string_view helper_name);

}  // namespace quorvel::shell
