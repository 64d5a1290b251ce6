// The program's entry: the data folder and database first, then the shell,
// the shared states and the event loop.

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/app.h"
#include "db/database.h"
#include "locale/native_locale.h"
#include "main/app_context.h"
#include "main/commands.h"
#include "main/events.h"
#include "main/setup.h"
#include "main/start.h"
#include "runtime/timer_service.h"
#include "runtime/update_status.h"
#include "scheduler/scheduler.h"
#include "shell/gtk_shell.h"
#include "shell/message_box.h"
#include "shell/paths.h"
#include "updater/updater.h"

namespace quorvel {
namespace {

// Threads for the updater's tasks: the restore, a download and checks at once.
constexpr size_t kUpdateTaskThreads = 3;

// The configuration is assembled on a thread of its own with a generous stack.
std::optional<AppContext> build_context_on_thread() {
  struct Job {
    std::optional<AppContext> context;
  } job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 8 * 1024 * 1024);
  pthread_t thread;
  const int started = pthread_create(
      &thread, &attributes,
      [](void* data) -> void* {
        static_cast<Job*>(data)->context = build_app_context();
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  if (started != 0) return std::nullopt;
  pthread_join(thread, nullptr);
  return std::move(job.context);
}

// Ends the process once the event loop has ended. The scheduler thread never
// returns and works on the App, the shell and the database: the process ends
// here, at once, so that no destructor runs under it. Every write was
// committed when it was made and nothing is saved at exit; only the output
// streams are flushed. A failed start before the shell exists returns
// normally.
[[noreturn]] void end_process(int code) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(code);
}

int run(const std::vector<std::string>& args) {
  std::optional<Database> opened = run_start(shell::show_error_message_box, std::cerr);
  if (!opened) return kStartFailureExitCode;
  // run_start has read the roaming folder already, so this cannot fail now.
  const DataPaths paths = data_paths(shell::roaming_data_dir().value());

  auto context = build_context_on_thread();
  if (!context) {
    std::cerr << "failed to start Quorvel: the configuration could not be built\n";
    return 1;
  }

  shell::GtkShellOptions options;
  options.config = context->shell;
  options.files = context->files;
  if (const auto cache = shell::user_cache_dir(context->shell.identifier); !cache.empty()) {
    options.web_data_dir = cache / "webview";
  }
  options.instance_key = paths.data_folder.string();
  options.instance_fallback_dir = paths.data_folder;
  options.args = args;
  options.window_icon_png = context->window_icon_png;
  auto shell = shell::create_gtk_shell(std::move(options));
  if (!shell) {
    std::cerr << "failed to start Quorvel: cannot open the display\n";
    return 1;
  }

  Updates updates;
  Guarded<Scheduler> scheduler;
  Guarded<NativeLocale> native_locale;
  Guarded<Database> database(std::move(*opened));
  App app{*shell, database, scheduler, native_locale, updates, started_in_background(args)};
  // The overlay timers post to the shell and reach the App: declared after
  // them, so the service is gone before either.
  TimerThread timers;
  app.env.timers = &timers;

  shell->set_second_instance_handler(
      [&app](const std::vector<std::string>& second_args, const std::string& cwd) {
        on_second_instance(app, second_args, cwd);
      });
  shell->set_window_event_handler([&app](const std::string& label, shell::WindowEvent event) {
    return on_main_window_event(app, label, event);
  });
  // The updater's tasks reach the App: the runtime is declared after it, so
  // it is gone first.
  TaskRunner update_tasks(kUpdateTaskThreads);
  UpdateClientConfig update_config;
  update_config.endpoints = context->update_endpoints;
  update_config.public_key = context->update_public_key;
  update_config.running_version = context->shell.version;
  update_config.ca_file = context->update_ca_file;
  UpdaterEnvironment updater = program_updater_environment(update_tasks, update_config);
  app.env.updater = &updater;

  shell->set_command_handler(
      [&app](shell::Invocation call) { return dispatch_command(app, std::move(call)); });
  SetupConfig setup;
  setup.window_icon_png = context->window_icon_png;
  setup.on_unreadable_data = [&paths](const std::string& error) {
    const std::string message = unreadable_data_message(error, paths, local_date_today());
    std::cerr << message << "\n";
    shell::show_error_message_box("Quorvel", message);
  };
  end_process(shell->run([&app, &setup] { return setup_app(app, setup); }));
}

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
  return quorvel::run(std::vector<std::string>(argv, argv + argc));
}
