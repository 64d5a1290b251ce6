#pragma once

// The set-up step: runs once on the main thread when the event loop is
// ready, after the shell has created the main window hidden.

#include <string>
#include <vector>

#include "common/app.h"
#include "common/result.h"

namespace quorvel {

// True when any argument, the program path included, is exactly "--background".
bool started_in_background(const std::vector<std::string>& args);

Status setup_app(App& app);

}  // namespace quorvel
