#pragma once

// One running instance per data folder. The first process holds a lock file
// in the data folder and listens on a local socket in the user's runtime
// folder, whose path it writes into the lock file; a later process finds the
// lock taken, reads where the socket is, hands its arguments and working
// folder over it and learns that it is the second. Two launches of one data
// folder thus find each other whatever their environments say; no session
// bus needed. Without a private runtime folder, the socket lives in the
// data folder instead; without a usable lock file in the data folder, the
// lock lives in a folder of the user's that every launch finds.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/result.h"

namespace quorvel::shell {

enum class InstanceRole {
  kPrimary,     // this process is the instance
  kSecondary,   // another one runs and has the arguments now
  kUnanswered,  // another one holds the lock but did not take the arguments
};

using SecondLaunchFn = std::function<void(std::vector<std::string> args, std::string cwd)>;

// Claims the instance named by `key` (any text; hashed into the socket's
// name) for the data folder `own_folder`. As primary, `on_second_launch`
// runs in the GLib main loop for every later launch of the same user (other
// users' connections are refused); each launch is read there without
// blocking, a slow or silent one is cut off after two seconds, and
// connections beyond the few read at once are closed at once. The lock and
// socket live until the process ends. As secondary, the arguments have been
// delivered (and never to another user's socket) when this returns; a
// running instance that does not take them within about five seconds gives
// kUnanswered. A lock let go meanwhile (its instance was ending, or what held
// it was no instance) makes this launch the primary after all. The lock goes
// into `own_folder` (a folder of this user); where it cannot be opened or
// locked there (something else in its place, a read-only disk; unless an
// instance that started before holds it, which a read-only disk still lets a
// launch see), into a folder every launch of the user finds whatever its
// environment (/run/user/<uid>, else "quorvel-<uid>" in /tmp), named by the
// identity of `own_folder`; without `own_folder`, beside the socket. The
// socket (mode 0600) goes into `instance_dir()`, or into `own_folder` when
// that one is refused; the lock file names it for later launches. Fails only
// when no folder will do or the lock or the socket cannot be set up, so that
// the caller can run on alone; a lock once taken stays held even then.
Result<InstanceRole> claim_single_instance(const std::string& key,
                                           const std::vector<std::string>& args,
                                           SecondLaunchFn on_second_launch,
                                           const std::filesystem::path& own_folder = {});

// The folder that holds the lock and socket: $XDG_RUNTIME_DIR (an absolute
// one only), else "quorvel-<uid>" in the system's temporary folder. Claiming
// creates it when missing and refuses one that is a link, belongs to another
// user or can be written by others.
std::filesystem::path instance_dir();

}  // namespace quorvel::shell
