#pragma once

// The shell's own commands ("plugin:…"): every shell carries them out itself,
// for the windows whose grants name them (see `Grants`).

#include <array>
#include <string_view>

namespace quorvel::shell {

// Answers the program's version.
inline constexpr std::string_view kAppVersion = "plugin:app|version";
// Start and stop delivering the event named by the argument `event`.
inline constexpr std::string_view kEventListen = "plugin:event|listen";
inline constexpr std::string_view kEventUnlisten = "plugin:event|unlisten";
// Operations on the calling window.
inline constexpr std::string_view kWindowClose = "plugin:window|close";
inline constexpr std::string_view kWindowMinimize = "plugin:window|minimize";
inline constexpr std::string_view kWindowStartDragging = "plugin:window|start_dragging";
inline constexpr std::string_view kWindowToggleMaximize = "plugin:window|toggle_maximize";
// The page's first screen is in the document, then on the screen.
inline constexpr std::string_view kWindowDrawn = "plugin:window|drawn";
inline constexpr std::string_view kWindowPainted = "plugin:window|painted";

inline constexpr std::array kOwnCommands = {
    kAppVersion,          kEventListen,          kEventUnlisten, kWindowClose,   kWindowMinimize,
    kWindowStartDragging, kWindowToggleMaximize, kWindowDrawn,   kWindowPainted,
};

}  // namespace quorvel::shell
