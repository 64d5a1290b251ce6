#pragma once

// The windows of the GTK backend: one GTK window per page, hosting its web
// view, and what the shell does to them (show without focus, wait for the
// first screen, resize, move, …).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "shell/gtk_web.h"
#include "shell/shell.h"

namespace quorvel::shell::gtk {

struct View;

// What a window reports to the shell that holds it.
class ViewOwner {
 public:
  virtual void on_view_call(View& view, std::string text, Responder responder) = 0;
  virtual void on_view_page_replaced(View& view) = 0;
  // The user, the window manager or the page asked to close the window.
  virtual void on_view_close_request(View& view) = 0;

 protected:
  ~ViewOwner() = default;
};

// One window: its GTK window and the web view in it.
struct View final : PageHost {
  View(ViewOwner& owner, WindowOptions options);

  const std::string& page_label() const override { return options.label; }
  WebKitWebView* page_view() const override { return web; }
  void on_page_call(std::string text, Responder responder) override {
    owner.on_view_call(*this, std::move(text), std::move(responder));
  }
  void on_page_committed() override { owner.on_view_page_replaced(*this); }
  void on_page_loaded() override;
  void on_page_close_request() override { owner.on_view_close_request(*this); }

  ViewOwner& owner;
  WindowOptions options;
  GtkWidget* window = nullptr;
  WebKitWebView* web = nullptr;
  bool page_requested = false;
  // The first screen: drawn in the page, painted on the screen.
  bool drawn = false;
  bool painted = false;
  bool load_finished = false;
  // A window that waits for its first screen renders its page in `stage`,
  // an offscreen window, and is mapped only once it is painted; a
  // see-through one (nothing offscreen would show through it) is mapped
  // shaped to one pixel instead (`concealed`).
  GtkWidget* stage = nullptr;
  bool concealed = false;
  // How the window is to show once its first screen is painted.
  enum class Showing { kNone, kInactive, kShown, kFocused };
  Showing showing = Showing::kNone;
  bool revealed = false;   // painted, or waited long enough
  guint reveal_bound = 0;  // the source that reveals the window anyway
  // Events kept for a page that loads later until it listens: the latest
  // payload of each event.
  std::map<std::string, std::string> held_events;
};

// Builds the GTK window of a view whose web view exists, as its options
// say, and shows it when they say so.
void build_window(View& view);

// Starts loading the view's page; does nothing when it has started already.
void start_page_load(View& view);

// Stops the view's signals and destroys its window from the main loop,
// never inside a signal of the window or of its page.
void close_view(std::shared_ptr<View> view);

// Destroys the window now (the shell is going).
void destroy_view_now(View& view);

void show_window(View& view);
void show_window_inactive(View& view);
void hide_window(View& view);
void focus_window(View& view);
void minimize_window(View& view);
void start_dragging(View& view);
void toggle_maximize(View& view);
WindowState window_state(View& view);
void set_title(View& view, const std::string& title);
void set_inner_size(View& view, double width, double height);  // the page's pixels
Size inner_size(View& view);                                   // physical pixels
double scale_factor(View& view);
void set_position(View& view, int x, int y);  // physical pixels

// The page reported its first screen drawn: the window waits a bounded
// time for it to be painted.
void first_screen_drawn(View& view);

// The page reported its first screen painted: the window shows.
void reveal(View& view);

// What the window manager and the task switcher show for every window.
void set_default_window_icon(const std::string& png);

}  // namespace quorvel::shell::gtk
