#pragma once

// The one dialog of the program: an error shown before the shell exists.

#include <functional>
#include <string>

namespace quorvel::shell {

// Shows a modal error message with one OK button and waits until the user
// closes it. Implemented by the desktop backend.
void show_error_message_box(const std::string& caption, const std::string& text);

// How the start-up code shows its one message; tests replace it.
using MessageBoxFn = std::function<void(const std::string& caption, const std::string& text)>;

}  // namespace quorvel::shell
