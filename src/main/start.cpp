#include "main/start.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

#include "db/schema.h"
#include "db/sqlite.h"
#include "db/store.h"
#include "db/validation.h"
#include "shell/paths.h"

namespace quorvel {
namespace {

constexpr std::string_view kBackupPrefix = "quorvel-";
constexpr std::string_view kBackupSuffix = ".db";

void backup_failed(std::ostream& log, const std::string& error) {
  log << "Backup failed: " << error << '\n';
}

bool is_daily_copy_name(const std::string& name) {
  if (name.size() != kBackupPrefix.size() + 10 + kBackupSuffix.size()) return false;
  if (!name.starts_with(kBackupPrefix) || !name.ends_with(kBackupSuffix)) return false;
  return is_valid_date(std::string_view(name).substr(kBackupPrefix.size(), 10));
}

// The "YYYY-MM-DD" of a daily copy's name.
std::string copy_date(const std::string& name) { return name.substr(kBackupPrefix.size(), 10); }

}  // namespace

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

std::vector<std::filesystem::path> daily_copies(const std::vector<FolderEntry>& entries) {
  std::vector<std::filesystem::path> copies;
  for (const auto& entry : entries) {
    // Only a file is a copy: a folder of that name can never be deleted by
    // pruning and must not hold one of the seven places for good.
    if (entry.type != std::filesystem::file_type::regular) continue;
    if (is_daily_copy_name(entry.path.filename().string())) copies.push_back(entry.path);
  }
  return copies;
}

std::vector<std::filesystem::path> copies_to_prune(std::vector<std::filesystem::path> copies,
                                                   const std::string& today) {
  std::erase_if(copies, [&](const std::filesystem::path& copy) {
    return copy_date(copy.filename().string()) > today;
  });
  // With dated names, ascending order is oldest first.
  std::sort(copies.begin(), copies.end());
  const size_t kept = std::min(copies.size(), static_cast<size_t>(kBackupsKept));
  copies.resize(copies.size() - kept);
  return copies;
}

Result<std::vector<std::filesystem::path>> list_backup_files(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  if (error) return Failure{error.message()};
  std::vector<FolderEntry> entries;
  // A listing that breaks off part-way keeps what it found: pruning then
  // sees fewer copies than there are and deletes no more than it should.
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::error_code unreadable;
    const auto status = it->symlink_status(unreadable);
    FolderEntry entry{it->path(), std::nullopt};
    if (!unreadable) entry.type = status.type();
    entries.push_back(std::move(entry));
  }
  return daily_copies(entries);
}

void prune_backups(const std::filesystem::path& backups_folder, const std::string& today,
                   std::ostream& log) {
  auto files = list_backup_files(backups_folder);
  if (!files) {
    backup_failed(log, files.error());
    return;
  }
  for (const auto& file : copies_to_prune(std::move(*files), today)) {
    // unlink() rather than remove(): only a file is ever deleted here.
    if (::unlink(file.c_str()) != 0) {
      backup_failed(log, std::strerror(errno));
      return;
    }
  }
}

void write_daily_backup(Database& database, const std::filesystem::path& data_folder,
                        const std::string& local_date, std::ostream& log) {
  const std::filesystem::path folder = data_folder / "backups";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    backup_failed(log, error.message());
    return;
  }
  const std::filesystem::path copy =
      folder / (std::string(kBackupPrefix) + local_date + std::string(kBackupSuffix));
  const auto status = std::filesystem::symlink_status(copy, error);
  if (!error && status.type() != std::filesystem::file_type::not_found) return;  // done today
  const bool absent = status.type() == std::filesystem::file_type::not_found;

  auto statement = Statement::prepare(database.handle(), "VACUUM INTO ?1");
  if (!statement) {
    backup_failed(log, statement.error());
    return;
  }
  if (auto bound = statement->bind_text(1, copy.string()); !bound) {
    backup_failed(log, bound.error());
    return;
  }
  if (auto done = statement->step(); !done) {
    backup_failed(log, done.error());
    // A copy that broke off half-way must not pass for the day's backup: it
    // would stop the retry at the next start and take one of the seven
    // places. A file that another start is writing or has written meanwhile
    // (busy, or already there) is left alone.
    const int code = sqlite3_errcode(database.handle()) & 0xFF;
    if (absent && code != SQLITE_BUSY && code != SQLITE_LOCKED &&
        done.error() != "output file already exists") {
      ::unlink(copy.c_str());
    }
    return;
  }
  prune_backups(folder, local_date, log);
}

Result<Database> open_data(const std::filesystem::path& roaming_dir, const std::string& local_date,
                           std::ostream& log) {
  const DataPaths paths = data_paths(roaming_dir);
  std::error_code error;
  std::filesystem::create_directories(paths.data_folder, error);
  if (error) return Failure{error.message()};
  auto database = open_database(paths.database_file);
  if (!database) return Failure{database.error()};
  // The version is read before anything is written: switching the journal
  // mode rewrites the file's header, and a file of a newer version must stay
  // exactly as that version left it.
  auto stored_version = read_stored_schema_version(*database);
  if (!stored_version) return Failure{stored_version.error()};
  const bool newer = *stored_version && is_unknown_schema_version(**stored_version);
  if (newer) {
    // Closing would otherwise fold that version's write-ahead log into the file.
    sqlite3_db_config(database->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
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

namespace {

// The newest daily copy dated up to `today` whose whole stored state reads.
// Today's copy may hold the same damage as the database it was taken from.
std::optional<std::filesystem::path> newest_readable_copy(const std::filesystem::path& folder,
                                                          const std::string& today) {
  auto copies = list_backup_files(folder);
  if (!copies) return std::nullopt;
  std::erase_if(*copies, [&](const std::filesystem::path& copy) {
    return copy_date(copy.filename().string()) > today;
  });
  std::sort(copies->rbegin(), copies->rend());
  for (const auto& copy : *copies) {
    auto database = open_database_read_only(copy);
    if (database && read_state(*database)) return copy;
  }
  return std::nullopt;
}

}  // namespace

std::string unreadable_data_message(const std::string& error, const DataPaths& paths,
                                    const std::string& today) {
  std::string message = start_failure_message(
      error + "\n\nDatabase file:\n" + paths.database_file.string(), paths.backups_folder);
  if (auto copy = newest_readable_copy(paths.backups_folder, today)) {
    message += "\nNewest copy that can be read: " + copy->filename().string();
  }
  return message;
}

std::optional<Database> run_start(const shell::MessageBoxFn& show_message, std::ostream& log) {
  std::string error;
  {
    auto roaming = shell::roaming_data_dir();
    if (roaming) {
      // A failed open closes its connection here, before the message box.
      auto database = open_data(*roaming, local_date_today(), log);
      if (database) return std::move(*database);
      error = database.error();
    } else {
      error = roaming.error();
    }
  }
  std::optional<std::filesystem::path> backups;
  if (auto roaming = shell::roaming_data_dir()) backups = data_paths(*roaming).backups_folder;
  show_message("Quorvel", start_failure_message(error, backups));
  return std::nullopt;
}

}  // namespace quorvel
