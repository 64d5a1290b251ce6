#include "db/backup.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "db/sqlite.h"
#include "db/store.h"
#include "db/validation.h"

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

// The newest of `copies` dated up to `today`.
std::optional<std::filesystem::path> newest_copy(const std::vector<std::filesystem::path>& copies,
                                                 const std::string& today) {
  std::optional<std::filesystem::path> newest;
  for (const auto& copy : copies) {
    if (copy_date(copy.filename().string()) > today) continue;
    if (!newest || *newest < copy) newest = copy;
  }
  return newest;
}

}  // namespace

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

bool is_readable_copy(const std::filesystem::path& copy) {
  auto database = open_database_read_only(copy);
  return database && read_state(*database);
}

void prune_backups(const std::filesystem::path& backups_folder, const std::string& today,
                   std::ostream& log) {
  auto files = list_backup_files(backups_folder);
  if (!files) {
    backup_failed(log, files.error());
    return;
  }
  // While the newest copy holds data that cannot be read, the older copies
  // may be all that is left of the user's data: a week of starts on a
  // damaged file must not prune them away one a day. Once the newest copy
  // reads, it is itself the newest readable one and is always kept.
  const auto newest = newest_copy(*files, today);
  if (!newest || !is_readable_copy(*newest)) return;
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

  // The copy is written under a name of this process and then linked into
  // place: launches at once never write into one file, a copy that broke
  // off half-way never passes for the day's backup (it would stop the retry
  // at the next start and take one of the seven places), and a launch that
  // finds the day's copy made meanwhile leaves it as it is.
  const std::filesystem::path temporary = copy.string() + "." + std::to_string(::getpid()) + ".tmp";
  ::unlink(temporary.c_str());
  if (auto done = execute(database.handle(), "VACUUM INTO ?1", temporary.string()); !done) {
    backup_failed(log, done.error());
    ::unlink(temporary.c_str());
    return;
  }
  if (::link(temporary.c_str(), copy.c_str()) != 0) {
    const int link_error = errno;
    // A file system without hard links: a plain rename, unless the day's copy
    // appeared meanwhile.
    const bool renamed = link_error != EEXIST && !std::filesystem::exists(copy, error) &&
                         ::rename(temporary.c_str(), copy.c_str()) == 0;
    if (!renamed) {
      ::unlink(temporary.c_str());
      if (link_error != EEXIST) backup_failed(log, std::strerror(link_error));
      return;  // another launch made the day's copy and pruned
    }
  } else {
    ::unlink(temporary.c_str());
  }
  prune_backups(folder, local_date, log);
}

std::optional<std::filesystem::path> newest_readable_copy(const std::filesystem::path& folder,
                                                          const std::string& today) {
  auto copies = list_backup_files(folder);
  if (!copies) return std::nullopt;
  std::erase_if(*copies, [&](const std::filesystem::path& copy) {
    return copy_date(copy.filename().string()) > today;
  });
  std::sort(copies->rbegin(), copies->rend());
  for (const auto& copy : *copies) {
    if (is_readable_copy(copy)) return copy;
  }
  return std::nullopt;
}

}  // namespace quorvel
