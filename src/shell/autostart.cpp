#include "shell/autostart.h"

#include <fstream>
#include <system_error>

#include "common/utf8.h"
#include "shell/installation.h"
#include "shell/paths.h"

namespace quorvel::shell {

Result<std::filesystem::path> autostart_entry_path() {
  auto config = user_config_dir();
  if (!config) return Failure{config.error()};
  return *config / "autostart" / std::string(kAutostartFileName);
}

Result<std::string> desktop_exec_argument(std::string_view argument) {
  // A desktop entry is UTF-8 throughout; the session skips an entry that is
  // not, so such a path must fail here rather than be written and ignored.
  if (!is_valid_utf8(argument)) return Failure{"the program path is not UTF-8"};
  std::string quoted = "\"";
  for (const char c : argument) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      return Failure{"the program path holds a control character"};
    }
    if (c == '"' || c == '`' || c == '$' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (c == '%') {
      quoted += "%%";
    } else {
      quoted += c;
    }
  }
  quoted += '"';
  // The Exec value is a key-file string, whose own escaping is undone before
  // the command line is split: every backslash is written twice.
  std::string escaped;
  for (const char c : quoted) {
    escaped += c;
    if (c == '\\') escaped += '\\';
  }
  return escaped;
}

Result<std::string> autostart_entry_text(const std::filesystem::path& program) {
  auto exec = desktop_exec_argument(program.string());
  if (!exec) return Failure{exec.error()};
  // TryExec is a plain key-file string (no quoting), checked above already.
  std::string try_exec;
  for (const char c : program.string()) {
    try_exec += c;
    if (c == '\\') try_exec += '\\';
  }
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Quorvel\n"
         "Icon=" +
         std::string(kDesktopEntryId) +
         "\n"
         "TryExec=" +
         try_exec +
         "\n"
         "Exec=" +
         *exec +
         " --background\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "X-GNOME-Autostart-enabled=true\n";
}

Status enable_autostart_entry() {
  const std::filesystem::path program = running_program_path();
  if (program.empty()) return Failure{"the program's path is not known"};
  auto path = autostart_entry_path();
  std::error_code error;
  if (!path) return Failure{path.error()};
  auto text = autostart_entry_text(program);
  if (!text) return Failure{text.error()};
  std::filesystem::create_directories(path->parent_path(), error);
  if (error) return Failure{error.message()};
  // Written beside the entry and renamed over it, so a session that starts
  // meanwhile never reads half an entry.
  std::filesystem::path temporary = *path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << *text;
    out.close();
    if (!out) {
      std::filesystem::remove(temporary, error);
      return Failure{"could not write " + temporary.string()};
    }
  }
  std::filesystem::rename(temporary, *path, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return Failure{error.message()};
  }
  return {};
}

Status disable_autostart_entry() {
  auto path = autostart_entry_path();
  if (!path) return Failure{path.error()};
  std::error_code error;
  std::filesystem::remove(*path, error);  // false without error when missing
  if (error) return Failure{error.message()};
  return {};
}

}  // namespace quorvel::shell
