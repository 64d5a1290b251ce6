#pragma once

// The daily backup copies of the database: "quorvel-YYYY-MM-DD.db" in the
// backups folder, written with VACUUM INTO at start and pruned to the newest
// seven. Plain functions on the caller's thread; the connection is used
// only inside the call.

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/result.h"
#include "db/database.h"

namespace quorvel {

inline constexpr int kBackupsKept = 7;

// Writes "quorvel-<local_date>.db" into the backups folder with VACUUM INTO
// unless something of that name exists, then prunes. Never fails the start:
// each problem is one "Backup failed: " line on `log`.
void write_daily_backup(Database& database, const std::filesystem::path& data_folder,
                        const std::string& local_date, std::ostream& log);

// Deletes the oldest daily copies dated up to `today` so that seven of them
// remain. Copies dated later (a clock that once ran ahead, a copy brought
// from elsewhere) are neither counted nor deleted, so they never push out the
// real ones; today's copy is always among the seven. Deletes nothing while
// the newest copy's stored state cannot be read (see `is_readable_copy`), so
// the newest copy that reads is never deleted.
void prune_backups(const std::filesystem::path& backups_folder, const std::string& today,
                   std::ostream& log);

// One entry of a folder as listed; `type` is empty when the entry could not
// be read.
struct FolderEntry {
  std::filesystem::path path;
  std::optional<std::filesystem::file_type> type;
};

// The daily copies among `entries`, in their order: regular files named
// "quorvel-YYYY-MM-DD.db" (a real date; names compared case-sensitively).
// Folders, links, other names (a copy the user made by hand) and entries
// that could not be read are skipped.
std::vector<std::filesystem::path> daily_copies(const std::vector<FolderEntry>& entries);

// The copies that pruning deletes, oldest first: of those dated up to
// `today`, all but the newest seven.
std::vector<std::filesystem::path> copies_to_prune(std::vector<std::filesystem::path> copies,
                                                   const std::string& today);

// The folder's daily copies (see `daily_copies`), in listing order. Fails
// only when the folder cannot be listed at all.
Result<std::vector<std::filesystem::path>> list_backup_files(const std::filesystem::path& folder);

// Whether the copy opens and its whole stored state reads.
bool is_readable_copy(const std::filesystem::path& copy);

// The newest daily copy in `folder` dated up to `today` whose whole stored
// state reads, or nullopt. Today's copy may hold the same damage as the
// database it was taken from.
std::optional<std::filesystem::path> newest_readable_copy(const std::filesystem::path& folder,
                                                          const std::string& today);

}  // namespace quorvel
