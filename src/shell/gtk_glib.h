#pragma once

// Small helpers the GTK backend's files share: owners for GLib objects and
// errors, work handed to the main loop, and the start-up benchmark's trace.

#include <glib-object.h>

#include <functional>
#include <memory>
#include <string>

namespace quorvel::shell::gtk {

template <typename T>
struct GObjectDeleter {
  void operator()(T* object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

struct GErrorPtr {
  GError* error = nullptr;
  GErrorPtr() = default;
  GErrorPtr(const GErrorPtr&) = delete;
  GErrorPtr& operator=(const GErrorPtr&) = delete;
  ~GErrorPtr() {
    if (error != nullptr) g_error_free(error);
  }
  std::string message() const { return error != nullptr ? error->message : "unknown error"; }
};

// Runs `work` on the main loop (the default context); safe from any thread.
void run_on_main_loop(std::function<void()> work);

// For the start-up benchmark: when QUORVEL_TRACE_START holds the wall-clock
// time in nanoseconds at which the program was launched, writes how long
// after it `what` happened to standard error.
void trace_start(const char* what);

}  // namespace quorvel::shell::gtk
