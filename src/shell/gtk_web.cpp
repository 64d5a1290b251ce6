#include "shell/gtk_web.h"

#include <jsc/jsc.h>
#include <libsoup/soup.h>
#include <malloc.h>

#include <iostream>
#include <utility>

#include "common/bounded_json.h"
#include "common/window_labels.h"
#include "shell/gtk_glib.h"
#include "shell/gtk_shell.h"

namespace quorvel::shell {

namespace {
constexpr char kOrigin[] = "quorvel://localhost";
}  // namespace

std::string page_uri(const std::string& page) { return std::string(kOrigin) + "/" + page; }

namespace gtk {
namespace {

constexpr char kScheme[] = "quorvel";
constexpr char kMessageHandler[] = "quorvel";
constexpr size_t kLargeFileBytes = 1 << 20;

// Runs the function body in the page: hands an event to the bridge.
constexpr char kDeliverEvent[] =
    "if (typeof window.__quorvelEvent === 'function') window.__quorvelEvent(event, "
    "JSON.parse(payload));";

// The engine sizes its memory-pressure limit by the machine (up to 3 GB) and
// gives back caches and garbage only far above what these pages use, so a
// page in the tray for weeks kept what every change of language left behind
// (the soak benchmark: +230 MB). An idle page holds its garbage until the
// footprint crosses a threshold, so the threshold is what it keeps: sized
// for our pages (the web process's own memory is about 40 MB idle, 50 MB
// with the city picker open), it gives back caches above 58 MB, caches and
// garbage above 65 MB. It looks often enough to catch a burst of changes on
// its way up.
WebKitMemoryPressureSettings* web_memory_pressure() {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, 130);
  webkit_memory_pressure_settings_set_strict_threshold(settings, 0.5);
  webkit_memory_pressure_settings_set_conservative_threshold(settings, 0.45);
  webkit_memory_pressure_settings_set_poll_interval(settings, 5);
  return settings;
}

bool is_app_page(const char* uri) {
  return uri != nullptr && g_str_has_prefix(uri, (std::string(kOrigin) + "/").c_str());
}

void trace_first_page_call() {
  static bool traced = false;
  if (traced) return;
  traced = true;
  trace_start("first call from the main page");
}

// The page asked to close its window: the same as the window's own close
// button. Closing a web view is left to its owner.
void on_web_view_close(WebKitWebView*, gpointer data) {
  static_cast<PageHost*>(data)->on_page_close_request();
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  std::cerr << "Page of window " << static_cast<PageHost*>(data)->page_label() << " failed to load "
            << (uri != nullptr ? uri : "") << ": " << error->message << "\n";
  return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* host = static_cast<PageHost*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) host->on_page_committed();
  if (event == WEBKIT_LOAD_FINISHED) host->on_page_loaded();
}

void on_web_process_terminated(WebKitWebView* web, WebKitWebProcessTerminationReason,
                               gpointer data) {
  // The page died with its process: bring it back rather than leave a blank window.
  std::cerr << "Page of window " << static_cast<PageHost*>(data)->page_label()
            << " lost its web process; reloading\n";
  webkit_web_view_reload(web);
}

// Pages stay on the program's own origin; nothing else may load in a view
// that can call native commands.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_app_page(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  // A mail link the user clicked opens in their mail program, outside the app.
  if (uri != nullptr && g_str_has_prefix(uri, "mailto:") &&
      webkit_navigation_action_is_user_gesture(action)) {
    GErrorPtr error;
    if (!g_app_info_launch_default_for_uri(uri, nullptr, &error.error)) {
      std::cerr << "Could not open the mail program: " << error.message() << "\n";
    }
  }
  return TRUE;
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                           WebKitScriptMessageReply* reply, gpointer data) {
  auto* host = static_cast<PageHost*>(data);
  // Only our own pages may speak to the native side.
  if (!is_app_page(webkit_web_view_get_uri(host->page_view()))) {
    webkit_script_message_reply_return_error_message(reply, "Not allowed");
    return TRUE;
  }
  if (host->page_label() == kMainLabel) trace_first_page_call();
  // The pages send a call as its JSON text (web/src/bridge/bridge.ts); one
  // sent as an object, as a test driving a page may, becomes text here. It is
  // read where the commands are served, off the main loop.
  char* text =
      jsc_value_is_string(message) ? jsc_value_to_string(message) : jsc_value_to_json(message, 0);
  std::string call_text(text != nullptr ? text : "null");
  g_free(text);

  webkit_script_message_reply_ref(reply);
  JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
  Responder responder([reply, context](bool ok, std::string answer) {
    // May be answered from any thread; the reply goes out on the main thread.
    run_on_main_loop([reply, context, ok, answer = std::move(answer)] {
      if (ok) {
        // The result goes as its JSON text, which the page parses: WebKit
        // does not keep an object's key order when it carries a value
        // across to the page, and some answers' order is their form.
        JSCValue* result = jsc_value_new_string(context, answer.c_str());
        webkit_script_message_reply_return_value(reply, result);
        g_object_unref(result);
      } else {
        webkit_script_message_reply_return_error_message(reply, answer.c_str());
      }
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  });
  host->on_page_call(std::move(call_text), responder);
  return TRUE;
}

}  // namespace

std::optional<Invocation> read_page_call(const std::string& text, const std::string& label,
                                         const Responder& responder) {
  Json parsed = parse_bounded_json(text);
  if (!parsed.is_object() || !parsed.contains("command") || !parsed["command"].is_string()) {
    responder.reject("Malformed command");
    return std::nullopt;
  }
  // Moved, not copied: the arguments can hold a whole records section.
  Json args = Json::object();
  if (auto found = parsed.find("args"); found != parsed.end()) args = std::move(*found);
  return Invocation{parsed["command"].get<std::string>(), std::move(args), label, responder};
}

WebEngine::WebEngine(WebOptions options, AutomationViews automation_view)
    : options_(std::move(options)), automation_view_(std::move(automation_view)) {}

void WebEngine::start() {
  const std::string data_dir = (options_.data_dir / "data").string();
  const std::string cache = (options_.data_dir / "cache").string();
  // Without a folder of its own the web view keeps nothing on disk.
  GObjectPtr<WebKitWebsiteDataManager> manager(
      options_.data_dir.empty()
          ? webkit_website_data_manager_new_ephemeral()
          : webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                            "base-cache-directory", cache.c_str(), nullptr));
  WebKitMemoryPressureSettings* pressure = web_memory_pressure();
  context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager",
                                             manager.get(), "memory-pressure-settings", pressure,
                                             nullptr));
  webkit_memory_pressure_settings_free(pressure);
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context_, kScheme, serve_file, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }
}

WebKitWebView* WebEngine::create_view(PageHost& host, WebKitWebView* related) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::quorvel",
                   G_CALLBACK(on_script_message), &host);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler,
                                                                         nullptr);

  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(
      settings.get(), g_getenv("QUORVEL_WEB_CONSOLE") != nullptr);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);

  WebKitWebView* web = nullptr;
  if (related != nullptr) {
    // A related view follows the first one's automation setting.
    web = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                       "user-content-manager", content, "settings", settings.get(),
                                       nullptr));
  } else {
    web = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content, "settings",
        settings.get(), "is-controlled-by-automation", options_.automation, nullptr));
  }
  g_object_unref(content);  // the view holds it
  g_signal_connect(web, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(web, "load-failed", G_CALLBACK(on_load_failed), &host);
  g_signal_connect(web, "load-changed", G_CALLBACK(on_load_changed), &host);
  g_signal_connect(web, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &host);
  g_signal_connect(web, "close", G_CALLBACK(on_web_view_close), &host);
  return web;
}

void WebEngine::serve_file(WebKitURISchemeRequest* request, gpointer data) {
  auto* engine = static_cast<WebEngine*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::string key = path != nullptr ? path : "";
  std::optional<std::string> bytes;
  if (engine->options_.files != nullptr) bytes = engine->options_.files->get(key);
  if (!bytes) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found: %s", key.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const auto size = static_cast<gint64>(bytes->size());
  auto* owned = new std::string(std::move(*bytes));
  GBytes* body = g_bytes_new_with_free_func(
      owned->data(), owned->size(),
      [](gpointer p) {
        auto* text = static_cast<std::string*>(p);
        const bool large = text->size() > kLargeFileBytes;
        delete text;
        // The city catalogue is read once or twice in a session that may
        // last days: hand its memory back rather than keep it in the heap.
        if (large) malloc_trim(0);
      },
      owned);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body));
  g_bytes_unref(body);
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(),
                                              std::string(media_type_for(key)).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", engine->policy_for(key).c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// The configured policy, with the script hashes of the file table added.
std::string WebEngine::policy_for(const std::string& key) const {
  std::string policy = options_.content_security_policy;
  if (options_.files == nullptr) return policy;
  std::vector<std::string> hashes = options_.files->global_script_hashes();
  for (auto& hash : options_.files->page_script_hashes(key)) hashes.push_back(hash);
  if (hashes.empty()) return policy;
  policy += "; script-src 'self'";
  for (const auto& hash : hashes) policy += " " + hash;
  return policy;
}

void WebEngine::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                      gpointer data) {
  auto* engine = static_cast<WebEngine*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, engine->options_.product_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), engine);
}

// The driver's first window is the main page; a later request gets the
// overlay's view.
WebKitWebView* WebEngine::on_automation_view(WebKitAutomationSession*, gpointer data) {
  auto* engine = static_cast<WebEngine*>(data);
  return engine->automation_view_(engine->automation_views_++ == 0 ? kMainLabel : kOverlayLabel);
}

void load_app_page(WebKitWebView* web, const std::string& page) {
  webkit_web_view_load_uri(web, page_uri(page).c_str());
}

void deliver_event(WebKitWebView* web, const std::string& event, const std::string& payload) {
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "event", "s", event.c_str());
  g_variant_dict_insert(&arguments, "payload", "s", payload.c_str());
  webkit_web_view_call_async_javascript_function(web, kDeliverEvent, -1,
                                                 g_variant_dict_end(&arguments), nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
}

void disconnect_page(WebKitWebView* web, PageHost& host) {
  g_signal_handlers_disconnect_by_data(web, &host);
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(web), &host);
}

}  // namespace gtk
}  // namespace quorvel::shell
