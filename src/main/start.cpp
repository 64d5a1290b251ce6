#include "main/start.h"

#include <ctime>

#include "db/backup.h"
#include "db/private_files.h"
#include "db/schema.h"
#include "shell/paths.h"

namespace quorvel {

DataPaths data_paths(const std::filesystem::path& roaming_dir) {
  DataPaths paths;
  paths.data_folder = roaming_dir / "Quorvel";
  paths.database_file = paths.data_folder / "quorvel.db";
  paths.backups_folder = paths.data_folder / "backups";
  return paths;
}

std::string local_date_today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16] = {};
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

Result<Database> open_data(const DataPaths& paths, const std::string& local_date,
                           std::ostream& log) {
  if (auto made = make_private_folder(paths.data_folder); !made) return Failure{made.error()};
  auto database = open_database(paths.database_file);
  if (!database) return Failure{database.error()};
  // SQLite creates the file with the umask's mode and gives its side files
  // the mode the file has when it creates them; an older version left them
  // readable to others. Closed before anything is read.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    keep_private(paths.database_file.string() + suffix);
  }
  // The version is read before anything is written: switching the journal
  // mode rewrites the file's header, and a file of a newer version must stay
  // exactly as that version left it.
  auto stored_version = read_stored_schema_version(*database);
  if (!stored_version) return Failure{stored_version.error()};
  const bool newer = *stored_version && is_unknown_schema_version(**stored_version);
  if (newer) {
    // Closing would otherwise fold that version's write-ahead log into the file.
    keep_write_ahead_log_on_close(*database);
  } else {
    if (auto status = set_wal_journal_mode(*database); !status) return Failure{status.error()};
  }
  // The copy is taken before any migration, so a failed migration leaves the
  // day's untouched data in the backups.
  write_daily_backup(*database, paths.data_folder, local_date, log);
  if (newer) return Failure{kNewerSchemaError};
  if (auto status = migrate_schema(*database); !status) return Failure{status.error()};
  return database;
}

std::string start_failure_message(const std::string& error,
                                  const std::optional<std::filesystem::path>& backups_folder) {
  std::string message = "Quorvel could not open its data.\n\n" + error;
  if (backups_folder) {
    message += "\n\nDaily backups are kept in:\n" + backups_folder->string();
  }
  return message;
}

std::string unreadable_data_message(const DataPaths& paths, const std::string& today) {
  std::string message = start_failure_message(
      std::string(kUnreadableDataText) + "\n\nDatabase file:\n" + paths.database_file.string(),
      paths.backups_folder);
  if (auto copy = newest_readable_copy(paths.backups_folder, today)) {
    message += "\nNewest copy that can be read: " + copy->filename().string();
  }
  return message;
}

Result<DataPaths> start_data_paths() {
  auto roaming = shell::roaming_data_dir();
  if (!roaming) return Failure{roaming.error()};
  return data_paths(*roaming);
}

Result<Database> open_start_data(const DataPaths& paths, std::ostream& log) {
  std::string error;
  {
    // A failed open closes its connection here, before the message box.
    auto database = open_data(paths, local_date_today(), log);
    if (database) return std::move(*database);
    error = database.error();
  }
  return Failure{start_failure_message(error, paths.backups_folder)};
}

std::optional<Database> run_start(const shell::MessageBoxFn& show_message, std::ostream& log) {
  const auto paths = start_data_paths();
  auto database = paths ? open_start_data(*paths, log)
                        : Result<Database>(Failure{start_failure_message(paths.error(), {})});
  if (database) return std::move(*database);
  show_message("Quorvel", database.error());
  return std::nullopt;
}

}  // namespace quorvel
