#pragma once

// The data half of the program's start. Finds the data folder, opens
// `quorvel.db` in write-ahead-log mode, writes the day's backup copy and
// brings the schema up to date.
//
// The program runs these steps on a thread of their own while the web
// process starts (main/data_opening.h); nothing else touches the database
// until they have ended.

#include <filesystem>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "db/backup.h"
#include "db/database.h"
#include "shell/message_box.h"

namespace quorvel {

// The exit code of the process after the start-failure message box. Not 0: a
// launcher (a login session, a script) must be able to tell that the
// program did not start.
inline constexpr int kStartFailureExitCode = 1;

struct DataPaths {
  std::filesystem::path data_folder;     // <roaming>/Quorvel
  std::filesystem::path database_file;   // <data folder>/quorvel.db
  std::filesystem::path backups_folder;  // <data folder>/backups
};

DataPaths data_paths(const std::filesystem::path& roaming_dir);

// The program's data paths for the roaming folder the environment names, or
// the reason it names none. Read once per start: every later step is handed
// these paths.
Result<DataPaths> start_data_paths();

// The data steps for `paths`: the open, migrated connection, or the whole
// text of the start-failure message (see `start_failure_message`; the
// connection, if any, is closed by then). Backup problems are lines on
// `log` only.
Result<Database> open_start_data(const DataPaths& paths, std::ostream& log);

// The whole start: on success the open, migrated connection; on failure the
// connection (if any) is closed, `show_message` has shown "Quorvel could not
// open its data." with the error and the backups folder (caption "Quorvel")
// and returned, and the result is empty; the caller then ends the process
// with `kStartFailureExitCode`. Backup problems are lines on `log` only.
std::optional<Database> run_start(const shell::MessageBoxFn& show_message, std::ostream& log);

// Steps after the roaming folder is known: create the data folder (only
// this user may enter it), open the database, switch to write-ahead logging,
// write the day's backup (named for `local_date`, "%Y-%m-%d") and migrate.
// Yields the step's error text.
Result<Database> open_data(const DataPaths& paths, const std::string& local_date,
                           std::ostream& log);

// "Quorvel could not open its data.\n\n" + error, then, when the backups
// folder is known, "\n\nDaily backups are kept in:\n" + its path.
std::string start_failure_message(const std::string& error,
                                  const std::optional<std::filesystem::path>& backups_folder);

// What the message box says of stored data that cannot be read. The
// reader's own error (a JSON parser's text, say) means nothing to the user;
// it goes to standard error instead.
inline constexpr std::string_view kUnreadableDataText =
    "Some of the stored data is damaged and cannot be read.";

// The start-failure message for data that opened but cannot be read when
// the program sets up: the start-failure message of `kUnreadableDataText`
// and the database file, with, after the backups folder, the name of the
// newest daily copy (dated up to `today`) whose stored state can be read,
// when there is one.
std::string unreadable_data_message(const DataPaths& paths, const std::string& today);

// Today's date in the machine's local time zone, "%Y-%m-%d".
std::string local_date_today();

}  // namespace quorvel
