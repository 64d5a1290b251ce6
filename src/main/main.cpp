// The program's entry, in the order the first screen needs it: the single
// instance (a later launch hands over before it opens a display or the
// database), GTK, the web context and the main page's load; then, on a
// thread of their own while the web process starts, the database and the
// day's backup; then, back on the main thread, the set-up step and the
// commands that waited for the data.

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "db/database.h"
#include "db/private_files.h"
#include "locale/native_locale.h"
#include "main/app.h"
#include "main/app_context.h"
#include "main/command_gate.h"
#include "main/commands.h"
#include "main/events.h"
#include "main/setup.h"
#include "main/start.h"
#include "main/test_clock.h"
#include "runtime/timer_service.h"
#include "runtime/update_status.h"
#include "scheduler/scheduler.h"
#include "shell/gtk_shell.h"
#include "shell/installation.h"
#include "shell/message_box.h"
#include "shell/paths.h"
#include "shell/single_instance.h"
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

// The pages' scripts run short: the script engine's optimising tiers cost
// more memory (and compile time) than they save there. Set before anything
// starts the web engine, whose web process inherits the environment; a value
// the user set stays.
void choose_script_engine_tiers() { setenv("JSC_useDFGJIT", "0", /*overwrite=*/0); }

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

// The data (open_start_data), opened on a thread of their own from the
// moment the instance is claimed, in parallel with GTK, the web context and
// the main page's load, and handed to the main loop once both are there.
// Without a thread to spare they are opened on the main loop instead.
class DataOpening {
 public:
  using OnOpened = std::function<void(Result<Database>&)>;

  // `paths` are those the instance was claimed for.
  explicit DataOpening(DataPaths paths) : paths_(std::move(paths)) {}

  void start() {
    try {
      std::thread([this] {
        Result<Database> opened = open_start_data(paths_, std::cerr);
        std::function<void()> hand_over;
        {
          std::lock_guard lock(mutex_);
          opened_.emplace(std::move(opened));
          hand_over = std::move(hand_over_);
        }
        if (hand_over) hand_over();
      }).detach();
    } catch (const std::system_error&) {
      std::lock_guard lock(mutex_);
      open_here_ = true;
    }
  }

  // Main loop: runs `on_opened` with the outcome now, or, while the thread
  // still works, once it is done (posted through `shell`).
  void when_opened(shell::Shell& shell, OnOpened on_opened) {
    {
      std::unique_lock lock(mutex_);
      if (!opened_ && !open_here_) {
        hand_over_ = [this, &shell, on_opened] {
          (void)shell.post([this, on_opened] { on_opened(*opened_); });
        };
        return;
      }
      if (!opened_) {
        lock.unlock();
        Result<Database> opened = open_start_data(paths_, std::cerr);
        lock.lock();
        opened_.emplace(std::move(opened));
      }
    }
    on_opened(*opened_);
  }

 private:
  const DataPaths paths_;
  std::mutex mutex_;
  // Guarded by mutex_ until the outcome is there; read on the main loop after.
  std::optional<Result<Database>> opened_;
  std::function<void()> hand_over_;
  bool open_here_ = false;
};

// Claims the single instance for the data folder. Returns the exit code when
// this process is to end (a later launch that handed over, or one whose
// running instance does not answer).
std::optional<int> claim_instance(const DataPaths& paths, const std::vector<std::string>& args,
                                  shell::SecondLaunchFn on_second_launch) {
  // The lock may have to live in the data folder; creating it writes no
  // data. A folder that cannot be made fails the start with its reason once
  // the data are opened.
  (void)make_private_folder(paths.data_folder);
  auto instance = shell::claim_single_instance(paths.data_folder.string(), args,
                                               std::move(on_second_launch), paths.data_folder);
  if (!instance.ok()) {
    std::cerr << "Single instance unavailable: " << instance.error() << "\n";
  } else if (*instance == shell::InstanceRole::kSecondary) {
    return 0;
  } else if (*instance == shell::InstanceRole::kUnanswered) {
    // Two instances would fire every reminder twice: leave it to the running one.
    std::cerr << "Quorvel is running already but does not answer\n";
    return 1;
  }
  return std::nullopt;
}

int run(const std::vector<std::string>& args) {
  // Worked out once: the instance is claimed for these paths and the data
  // are opened from them.
  const auto found = start_data_paths();
  if (!found) {
    // No data folder, no program: the message shows before anything else.
    (void)run_start(shell::show_error_message_box, std::cerr);
    return kStartFailureExitCode;
  }
  const DataPaths& paths = *found;

  // Runs on the main loop; set once the App exists, before the loop runs.
  std::function<void(const std::vector<std::string>&, const std::string&)> second_launch;
  if (auto code = claim_instance(
          paths, args, [&second_launch](std::vector<std::string> second_args, std::string cwd) {
            if (second_launch) second_launch(second_args, cwd);
          })) {
    return *code;
  }
  // The data are opened beside everything that follows; nothing touches
  // the database before the main loop has them (commands wait, below).
  // Never freed: its thread is not joined, and an early return below must
  // not pull the object from under it.
  DataOpening& data = *new DataOpening(paths);
  data.start();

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
  options.args = args;
  options.window_icon_png = context->window_icon_png;
  auto shell = shell::create_gtk_shell(std::move(options));
  if (!shell) {
    std::cerr << "failed to start Quorvel: cannot open the display\n";
    return 1;
  }

  Updates updates;
  // Nothing shows the main window before the set-up step's updater has
  // decided (a later launch may come while the data are opening).
  *updates.hold_main_window.lock() = true;
  Guarded<Scheduler> scheduler;
  Guarded<NativeLocale> native_locale;
  // Opened on a thread of its own, below; commands wait for it.
  Guarded<Database> database(Database(nullptr));
  App app{*shell, database, scheduler, native_locale, updates, started_in_background(args)};
  // The overlay timers post to the shell and reach the App: declared after
  // them, so the service is gone before either.
  TimerThread timers;
  app.env.timers = &timers;
#ifdef QUORVEL_AUTOMATION
  std::optional<OffsetFileClock> test_clock;
  if (const char* file = std::getenv("QUORVEL_TEST_CLOCK_FILE"); file != nullptr && *file != '\0') {
    app.env.clock = &test_clock.emplace(file);
  }
#endif

  second_launch = [&app](const std::vector<std::string>& second_args, const std::string& cwd) {
    on_second_instance(app.shell, app.updates, second_args, cwd);
  };
  shell->set_window_event_handler([&app](const std::string& label, shell::WindowEvent event) {
    return on_main_window_event(app.shell, label, event);
  });
  // The updater's tasks reach the App: the runtime is declared after it, so
  // it is gone first.
  TaskRunner update_tasks(kUpdateTaskThreads);
  UpdateClientConfig update_config;
  update_config.endpoints = context->update_endpoints;
  update_config.public_key = context->update_public_key;
  update_config.running_version = context->shell.version;
  update_config.ca_file = context->update_ca_file;
  update_config.start_in_background = app.started_in_background;
  update_config.install_prefix = shell::installation_prefix(shell::running_program_path());
  UpdaterEnvironment updater = program_updater_environment(update_tasks, update_config);
  updater.by_package = context->updates_by_package;
  app.env.updater = &updater;

  CommandGate commands(command_names(), [&app](shell::Invocation call) {
    return dispatch_command(app, std::move(call));
  });
  shell->set_command_handler(
      [&commands](shell::Invocation call) { return commands.pass(std::move(call)); });
  SetupConfig setup;
  setup.window_icon_png = context->window_icon_png;
  setup.on_unreadable_data = [&paths](const std::string& error) {
    std::cerr << "Stored data cannot be read: " << error << "\n";
    const std::string message = unreadable_data_message(paths, local_date_today());
    std::cerr << message << "\n";
    shell::show_error_message_box("Quorvel", message);
  };
  // Main thread, once the data are open: the set-up step, then the commands
  // that waited. A failure ends the process as a failure before the shell
  // would: the message box, then the start-failure code.
  auto on_data_opened = [&app, &setup, &commands](Result<Database>& opened) {
    if (!opened) {
      shell::show_error_message_box("Quorvel", opened.error());
      end_process(kStartFailureExitCode);
    }
    *app.database.lock() = std::move(*opened);
    if (Status ready = setup_app(app, setup); !ready) {
      std::cerr << "Failed to setup app: " << ready.error() << "\n";
      end_process(1);
    }
    // After the calls kept so far, where the commands are served.
    (void)app.shell.serve_in_order([&commands] { commands.open(); });
  };
  // The shell has created the main window and started its page's load when
  // this runs, on the loop's first turn.
  end_process(shell->run([&app, &data, on_data_opened] {
    data.when_opened(app.shell, on_data_opened);
    return Status{};
  }));
}

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
  quorvel::choose_script_engine_tiers();
  return quorvel::run(std::vector<std::string>(argv, argv + argc));
}
