#pragma once

// The daily backup copies of the database: "quorvel-YYYY-MM-DD.db" in the
// backups folder, written with VACUUM INTO at start and pruned to the newest
// seven. Plain functions on the caller's thread; the connection is used
// only inside the call.

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/result.h"
#include "db/database.h"

namespace quorvel {

inline constexpr int kBackupsKept = 7;

// Writes "quorvel-<local_date>.db" into the backups folder (made 0700, the
// copy 0600) with VACUUM INTO unless a file of that name exists, then
// prunes; first clears what cut-off copies left (`clear_abandoned_copies`).
// A link of that name that names nothing is replaced by the copy (the link
// itself, never followed), with a line on `log` saying so; anything else in
// the way (a folder, a link to something) is left and reported. Never fails
// the start: each problem is one "Backup failed: " line on `log`.
void write_daily_backup(Database& database, const std::filesystem::path& data_folder,
                        const std::string& local_date, std::ostream& log);

// Deletes daily copies dated up to `today` so that seven of them remain:
// damaged copies go first (those SQLite's quick_check refuses, or of this
// version's schema whose stored state cannot be read), then the oldest of
// the others. Copies dated later (a clock that once
// ran ahead, a copy brought from elsewhere) are neither counted nor deleted,
// so they never push out the real ones; today's copy is always among the
// seven.
void prune_backups(const std::filesystem::path& backups_folder, const std::string& today,
                   std::ostream& log);

// Removes what copies cut off half-way left in the backups folder (their
// temporary files and SQLite's journals of them) once their writer has
// ended, and closes the daily copies to other users. A copy being written
// at this moment by another launch stays.
void clear_abandoned_copies(const std::filesystem::path& backups_folder);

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

// The copies that pruning deletes, in order: of those dated up to `today`,
// all but the newest and the six newest after it that `readable` accepts
// (fewer readable ones leave room for the newest that are not); those
// judged unreadable first, then the others, oldest first. `readable` is
// asked newest first, and only as far as needed.
std::vector<std::filesystem::path> copies_to_prune(
    std::vector<std::filesystem::path> copies, const std::string& today,
    const std::function<bool(const std::filesystem::path&)>& readable);

// The folder's daily copies (see `daily_copies`), in listing order. Fails
// only when the folder cannot be listed at all.
Result<std::vector<std::filesystem::path>> list_backup_files(const std::filesystem::path& folder);

// Whether the copy opens, SQLite finds its pages sound (quick_check) and its
// whole stored state reads.
bool is_readable_copy(const std::filesystem::path& copy);

// The newest daily copy in `folder` dated up to `today` whose whole stored
// state reads, or nullopt. Today's copy may hold the same damage as the
// database it was taken from.
std::optional<std::filesystem::path> newest_readable_copy(const std::filesystem::path& folder,
                                                          const std::string& today);

}  // namespace quorvel
