#include "shell/gtk_glib.h"

#include <iostream>

namespace quorvel::shell::gtk {
namespace {

gboolean run_posted_once(gpointer data) {
  std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(data));
  (*work)();
  return G_SOURCE_REMOVE;
}

}  // namespace

void run_on_main_loop(std::function<void()> work) {
  auto* data = new std::function<void()>(std::move(work));
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted_once, data, nullptr);
}

void trace_start(const char* what) {
  const char* start = g_getenv("QUORVEL_TRACE_START");
  if (start == nullptr) return;
  const double elapsed_ms =
      (static_cast<double>(g_get_real_time()) * 1000.0 - g_ascii_strtod(start, nullptr)) / 1e6;
  std::cerr << "Quorvel: " << what << " after " << elapsed_ms << " ms\n";
}

}  // namespace quorvel::shell::gtk
