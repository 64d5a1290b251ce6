#include "shell/autostart.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace quorvel::shell {
namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// A desktop entry is UTF-8 throughout; the session skips an entry that is
// not, so such a path must fail here rather than be written and ignored.
bool is_utf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    char32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF.
    if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
        (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
      return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

Result<std::filesystem::path> autostart_entry_path() {
  std::filesystem::path config = environment("XDG_CONFIG_HOME");
  // A relative value is invalid by the base-directory rules and is ignored.
  if (config.empty() || !config.is_absolute()) {
    const std::string home = environment("HOME");
    if (home.empty()) return Failure{"environment variable not found"};
    config = std::filesystem::path(home) / ".config";
  }
  return config / "autostart" / std::string(kAutostartFileName);
}

Result<std::string> desktop_exec_argument(std::string_view argument) {
  if (!is_utf8(argument)) return Failure{"the program path is not UTF-8"};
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
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Quorvel\n"
         "Exec=" +
         *exec +
         " --background\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "X-GNOME-Autostart-enabled=true\n";
}

Status enable_autostart_entry() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return Failure{error.message()};
  auto path = autostart_entry_path();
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
