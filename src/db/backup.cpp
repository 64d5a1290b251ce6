#include "db/backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <set>
#include <system_error>

#include "db/private_files.h"
#include "db/schema.h"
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

// A copy is written as "<daily copy's name>.<writer's pid>.tmp"; SQLite adds
// "-journal" to that name for its journal while it writes.
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::string_view kJournalSuffix = "-journal";

std::filesystem::path temporary_copy_path(const std::filesystem::path& copy, pid_t writer) {
  return copy.string() + "." + std::to_string(writer) + std::string(kTemporarySuffix);
}

// The writer's pid when `name` is a temporary copy's or its journal's name.
// On success `name` is cut down to the temporary copy's name.
std::optional<pid_t> temporary_copy_writer(std::string& name) {
  if (name.ends_with(kJournalSuffix)) name.resize(name.size() - kJournalSuffix.size());
  constexpr size_t kCopyName = kBackupPrefix.size() + 10 + kBackupSuffix.size();
  if (name.size() <= kCopyName + 1 + kTemporarySuffix.size() || !name.ends_with(kTemporarySuffix) ||
      name[kCopyName] != '.' || !is_daily_copy_name(name.substr(0, kCopyName))) {
    return std::nullopt;
  }
  const char* first = name.data() + kCopyName + 1;
  const char* last = name.data() + name.size() - kTemporarySuffix.size();
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(first, last, pid);
  if (error != std::errc() || end != last || pid <= 0 || *first == '0') return std::nullopt;
  return pid;
}

bool process_exists(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// Whether the writer of the temporary copy `path` may still be at work. A
// writer holds an exclusive lock on its file from just after creating it
// until the copy is in place; the lock ends with the process, however it
// ends, and a later process that happens to get the same pid does not hold
// it. In the moment before the lock is taken the file is empty and its
// writer alive; where the file system has no such locks, the pid alone
// tells.
bool writer_may_be_at_work(const std::filesystem::path& path, pid_t writer) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno != ENOENT;
  struct stat info {};
  bool at_work = true;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      at_work = info.st_size == 0 && process_exists(writer);
    } else {
      at_work = errno == EWOULDBLOCK || process_exists(writer);
    }
  }
  ::close(fd);
  return at_work;
}

// The temporary file a copy is written into, held by this process until the
// copy is in place (see `writer_may_be_at_work`).
class TemporaryCopy {
 public:
  explicit TemporaryCopy(std::filesystem::path path) : path_(std::move(path)) {}
  TemporaryCopy(const TemporaryCopy&) = delete;
  TemporaryCopy& operator=(const TemporaryCopy&) = delete;
  ~TemporaryCopy() {
    ::unlink(path_.c_str());
    // Left behind only by a copy that failed on an I/O error.
    ::unlink((path_.string() + std::string(kJournalSuffix)).c_str());
    if (fd_ >= 0) ::close(fd_);
  }

  // Creates the file empty and only for this user; SQLite writes the copy
  // into it. Yields the error text.
  Status create() {
    // A file of this name is from an earlier process that had this pid.
    ::unlink(path_.c_str());
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) return Failure{std::strerror(errno)};
    // Waits, at most, for a launch that is looking at the file this moment.
    (void)::flock(fd_, LOCK_EX);
    return {};
  }

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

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

std::vector<std::filesystem::path> copies_to_prune(
    std::vector<std::filesystem::path> copies, const std::string& today,
    const std::function<bool(const std::filesystem::path&)>& readable) {
  std::erase_if(copies, [&](const std::filesystem::path& copy) {
    return copy_date(copy.filename().string()) > today;
  });
  if (copies.size() <= static_cast<size_t>(kBackupsKept)) return {};
  // With dated names, descending order is newest first.
  std::sort(copies.rbegin(), copies.rend());
  enum class Fate { kDeleted, kKept, kUnreadable };
  std::vector<Fate> fates(copies.size(), Fate::kDeleted);
  // The newest (today's, right after it was written) stays even when it
  // holds damage: it is all there is of today's data.
  fates[0] = Fate::kKept;
  int places = kBackupsKept - 1;
  std::vector<size_t> unreadable;
  for (size_t i = 1; i < copies.size() && places > 0; ++i) {
    if (readable(copies[i])) {
      fates[i] = Fate::kKept;
      --places;
    } else {
      fates[i] = Fate::kUnreadable;
      unreadable.push_back(i);
    }
  }
  // Places no readable copy took go to the newest of the others.
  for (size_t i : unreadable) {
    if (places == 0) break;
    fates[i] = Fate::kKept;
    --places;
  }
  std::vector<std::filesystem::path> pruned;
  for (auto fate : {Fate::kUnreadable, Fate::kDeleted}) {
    for (size_t i = copies.size(); i-- > 0;) {
      if (fates[i] == fate) pruned.push_back(copies[i]);
    }
  }
  return pruned;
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

namespace {

// The copy, open for reading, when SQLite finds its pages sound
// (quick_check): a damaged page that the stored state does not reach (an
// index) would break the program's first write after a restore.
std::optional<Database> open_intact_copy(const std::filesystem::path& copy) {
  auto database = open_database_read_only(copy);
  if (!database) return std::nullopt;
  std::string verdict;
  if (!query(database->handle(), "PRAGMA quick_check(1)",
             [&](const std::string& text) { verdict = text; }) ||
      verdict != "ok") {
    return std::nullopt;
  }
  return std::move(*database);
}

// Whether a copy is worth keeping for a restore. Only this version's stored
// state can be read through; a copy of an older version's data (a restore
// migrates it) or a newer one's is judged by its pages alone.
bool is_sound_copy(const std::filesystem::path& copy) {
  auto database = open_intact_copy(copy);
  if (!database) return false;
  auto version = read_stored_schema_version(*database);
  if (!version) return false;
  if (*version != kSchemaVersion) return true;
  return static_cast<bool>(read_state(*database));
}

}  // namespace

bool is_readable_copy(const std::filesystem::path& copy) {
  auto database = open_intact_copy(copy);
  return database && read_state(*database);
}

void prune_backups(const std::filesystem::path& backups_folder, const std::string& today,
                   std::ostream& log) {
  auto files = list_backup_files(backups_folder);
  if (!files) {
    backup_failed(log, files.error());
    return;
  }
  for (const auto& file : copies_to_prune(std::move(*files), today, is_sound_copy)) {
    // unlink() rather than remove(): only a file is ever deleted here.
    if (::unlink(file.c_str()) != 0) {
      backup_failed(log, std::strerror(errno));
      return;
    }
  }
}

void clear_abandoned_copies(const std::filesystem::path& backups_folder) {
  std::error_code error;
  std::filesystem::directory_iterator it(backups_folder, error);
  std::set<std::pair<std::string, pid_t>> temporaries;
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::string name = it->path().filename().string();
    if (is_daily_copy_name(name)) {
      // Copies an older version left readable to others.
      keep_private(it->path());
    } else if (auto writer = temporary_copy_writer(name)) {
      temporaries.emplace(std::move(name), *writer);
    }
  }
  for (const auto& [name, writer] : temporaries) {
    const std::filesystem::path temporary = backups_folder / name;
    if (writer_may_be_at_work(temporary, writer)) continue;
    ::unlink(temporary.c_str());
    ::unlink((temporary.string() + std::string(kJournalSuffix)).c_str());
  }
}

void write_daily_backup(Database& database, const std::filesystem::path& data_folder,
                        const std::string& local_date, std::ostream& log) {
  const std::filesystem::path folder = data_folder / "backups";
  if (auto made = make_private_folder(folder); !made) {
    backup_failed(log, made.error());
    return;
  }
  clear_abandoned_copies(folder);
  const std::filesystem::path copy =
      folder / (std::string(kBackupPrefix) + local_date + std::string(kBackupSuffix));
  std::error_code error;
  const auto status = std::filesystem::symlink_status(copy, error);
  // Put in place over a link that names nothing: renaming replaces the link
  // itself, never what a link names.
  bool over_dangling_link = false;
  if (!error && status.type() != std::filesystem::file_type::not_found) {
    if (status.type() == std::filesystem::file_type::regular) return;  // done today
    struct stat target {};
    if (status.type() != std::filesystem::file_type::symlink ||
        ::stat(copy.c_str(), &target) == 0) {
      // A folder, or a link to something: not a copy, and not ours to remove.
      backup_failed(log, copy.filename().string() + " is in the way and is no copy");
      return;
    }
    log << "Backup: " << copy.filename().string()
        << " was a link to nothing; the day's copy replaces it\n";
    over_dangling_link = true;
  }

  // The copy is written under a name of this process and then linked into
  // place: launches at once never write into one file, a copy that broke
  // off half-way never passes for the day's backup (it would stop the retry
  // at the next start and take one of the seven places), and a launch that
  // finds the day's copy made meanwhile leaves it as it is.
  TemporaryCopy temporary(temporary_copy_path(copy, ::getpid()));
  if (auto created = temporary.create(); !created) {
    backup_failed(log, created.error());
    return;
  }
  if (auto done = execute(database.handle(), "VACUUM INTO ?1", temporary.path().string()); !done) {
    backup_failed(log, done.error());
    return;
  }
  if (over_dangling_link) {
    if (::rename(temporary.path().c_str(), copy.c_str()) != 0) {
      backup_failed(log, std::strerror(errno));
      return;
    }
  } else if (::link(temporary.path().c_str(), copy.c_str()) != 0) {
    const int link_error = errno;
    // A file system without hard links: a plain rename, unless the day's copy
    // appeared meanwhile.
    const bool renamed = link_error != EEXIST && !std::filesystem::exists(copy, error) &&
                         ::rename(temporary.path().c_str(), copy.c_str()) == 0;
    if (!renamed) {
      if (link_error != EEXIST) backup_failed(log, std::strerror(link_error));
      return;  // another launch made the day's copy and pruned
    }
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
