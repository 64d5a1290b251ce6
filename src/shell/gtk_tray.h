#pragma once

// Tray icons through ayatana-appindicator (StatusNotifier on the session bus).

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace quorvel::shell::gtk {

class TrayIcons {
 public:
  // `identifier` names the icons' files and their StatusNotifier ids;
  // `product_name` is their title until a tooltip replaces it.
  TrayIcons(std::string identifier, std::string product_name);
  ~TrayIcons();
  TrayIcons(const TrayIcons&) = delete;
  TrayIcons& operator=(const TrayIcons&) = delete;

  // The picture is written to a folder under `cache_dir`, where the tray
  // host reads it; when it cannot be written, the icon goes without its
  // picture, with one line on standard error. The id must be new.
  Status create(const TrayOptions& options, TrayMenuHandler on_menu,
                const std::filesystem::path& cache_dir);
  bool has(const std::string& id) const { return trays_.contains(id); }
  // The id must be known.
  void set_menu(const std::string& id, const std::vector<MenuItem>& items);
  void set_tooltip(const std::string& id, const std::string& tooltip);

  struct Tray;

 private:
  const std::string identifier_;
  const std::string product_name_;
  std::map<std::string, std::unique_ptr<Tray>> trays_;
};

}  // namespace quorvel::shell::gtk
