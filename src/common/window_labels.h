#pragma once

// The labels of the program's two windows: the shell creates and addresses
// them by these, commands check their caller against them and events are
// sent to them.

namespace quorvel {

inline constexpr char kMainLabel[] = "main";
inline constexpr char kOverlayLabel[] = "overlay";

}  // namespace quorvel
