#pragma once

// The pages' side of the GTK backend: the web context, the "quorvel" scheme
// that serves the compiled-in front end with its content security policy,
// the navigation policy that keeps views on that origin, and the bridge that
// carries a page's calls in and events out.

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "shell/file_provider.h"
#include "shell/shell.h"

namespace quorvel::shell::gtk {

// What a web view reports to the window that holds it. The web view's
// signals carry the host as their data.
class PageHost {
 public:
  virtual const std::string& page_label() const = 0;
  virtual WebKitWebView* page_view() const = 0;
  // A call from the page, come from the program's own origin: its JSON text,
  // which `read_page_call` reads. Its responder answers on the main loop.
  virtual void on_page_call(std::string text, Responder responder) = 0;
  // A new page (a reload after a crash, say) replaced the one before.
  virtual void on_page_committed() = 0;
  virtual void on_page_loaded() = 0;
  // The page asked to close its window (a script's window.close(), or a
  // driver closing it).
  virtual void on_page_close_request() = 0;

  virtual ~PageHost() = default;
};

struct WebOptions {
  // Where the views keep their data and cache; nothing on disk when empty.
  std::filesystem::path data_dir;
  const FileProvider* files = nullptr;  // must outlive the engine
  std::string content_security_policy;
  std::string product_name;
  // Lets a WebDriver session drive the views (test builds only).
  bool automation = false;
};

class WebEngine {
 public:
  // `automation_view` names the view a driver's window request gets.
  using AutomationViews = std::function<WebKitWebView*(const char* label)>;

  WebEngine(WebOptions options, AutomationViews automation_view);
  WebEngine(const WebEngine&) = delete;
  WebEngine& operator=(const WebEngine&) = delete;

  // Creates the web context; before the first view.
  void start();
  // A new view whose signals go to `host`. A view `related` to an earlier
  // one shares its web process.
  WebKitWebView* create_view(PageHost& host, WebKitWebView* related);

 private:
  static void serve_file(WebKitURISchemeRequest* request, gpointer data);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer data);
  static WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer data);
  std::string policy_for(const std::string& key) const;

  WebOptions options_;
  AutomationViews automation_view_;
  int automation_views_ = 0;
  WebKitWebContext* context_ = nullptr;
};

// The call in a page's message text, made by the window `label`; a
// malformed one is refused (answered) here. Any thread.
std::optional<Invocation> read_page_call(const std::string& text, const std::string& label,
                                         const Responder& responder);

// Starts loading `page` of the front end in `web`.
void load_app_page(WebKitWebView* web, const std::string& page);

// Hands an event with its payload (JSON text) to the page's bridge.
void deliver_event(WebKitWebView* web, const std::string& event, const std::string& payload);

// Stops a view's signals reaching `host`, which is going.
void disconnect_page(WebKitWebView* web, PageHost& host);

}  // namespace quorvel::shell::gtk
