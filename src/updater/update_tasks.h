#pragma once

// The tasks of the updater's asynchronous runtime that reach the update
// feed: the check and the download with its progress, and keeping a
// verified download. Locks and threads as in updater/updater.h.

#include <string>

#include "common/result.h"
#include "runtime/update_status.h"
#include "updater/updater.h"

namespace quorvel {

// The check of the feed. Does nothing while a download is "ready". While
// another check or a download runs it starts nothing: when `manual`, it
// publishes what runs ("checking", or the download's status) and the user
// sees how that ends, a failure too. Otherwise `manual` (the user asked)
// publishes "checking" first and makes a failure visible; a periodic check
// that fails puts back the status it found. Then "available" (the release
// kept in `found_update`) or "current"; with automatic updates on, an
// "available" release is downloaded by a task of its own, handed the work
// at once: the check ends without waiting for it.
void updater_check_task(const UpdaterHandles& updater, bool manual);

// The download of the release in `found_update`, with "downloading" and its
// percent after every piece, then "ready" once it is verified and stored. A
// failure goes back to "available" and, when the user waits for it, to
// "error". Does nothing while "ready" or when no release was found; while
// another check or download runs, as a check does.
void updater_download_task(const UpdaterHandles& updater, bool manual);

// updater_check_task(updater, false).
void periodic_check_task(const UpdaterHandles& updater);

// Keeps a downloaded release: checks again that it is newer and that the
// bytes carry its signature, then writes installer.exe (through
// installer.tmp) and release.json (through release.tmp). release.json is
// removed first and written last, so that it marks a complete download. The
// client comes from `environment`, the cache folder from `shell`.
Status store_release(UpdaterEnvironment& environment, shell::Shell& shell,
                     const ReleaseRecord& release, const std::string& bytes);

}  // namespace quorvel
