#pragma once

// Where the running program is installed, as a desktop entry, start at login
// and the per-user installer name it. The per-user installer keeps each
// version whole in a folder of its own,
// <prefix>/lib/quorvel-versions/<version>/, and reaches the installed one
// through links: <prefix>/bin/quorvel leads to
// <prefix>/lib/quorvel-versions/current/bin/quorvel. The executable's path
// (/proc/self/exe) names the version's folder, which goes with the next
// update; what others are given is the path that stays.
//
// Thread-safety: any thread.

#include <filesystem>
#include <optional>
#include <string>

namespace quorvel::shell {

// The installed program's path from the target of /proc/self/exe. While the
// program runs after its file was replaced (an update or a package upgrade
// renamed the new one over it), the kernel names the old file
// "<path> (deleted)"; the file now at <path> is the one to start. (A file
// that really has such a name, and is there, keeps it.) A version of a
// per-user installation gives <prefix>/bin/<its name>.
std::filesystem::path installed_program_path(const std::string& exe_link_target);

// The folder the program at `program` (an installed path, as above) is
// installed under: the parent of its `bin` folder; nothing for a program
// outside a `bin` folder (a build tree).
std::optional<std::filesystem::path> installation_prefix(const std::filesystem::path& program);

// This process's installed path (from /proc/self/exe); empty when the
// system does not say.
std::filesystem::path running_program_path();

}  // namespace quorvel::shell
