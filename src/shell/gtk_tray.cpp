#include "shell/gtk_tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <iostream>
#include <string>
#include <vector>

#include "shell/paths.h"

namespace quorvel::shell::gtk {

struct TrayIcons::Tray {
  std::string id;
  AppIndicator* indicator = nullptr;
  TrayMenuHandler on_menu;
  bool reported_unavailable = false;
  GtkWidget* menu = nullptr;          // the menu in use
  std::vector<std::string> item_ids;  // its items' ids, in order
};

namespace {

using Tray = TrayIcons::Tray;

struct TrayItem {
  Tray* tray;
  std::string id;
};

// The same items in a new language (the usual rebuild): the labels change
// in place, and the indicator sends the host only what changed.
bool relabel_menu(Tray& tray, const std::vector<MenuItem>& items) {
  if (tray.menu == nullptr || items.size() != tray.item_ids.size()) return false;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].id != tray.item_ids[i]) return false;
  }
  GList* children = gtk_container_get_children(GTK_CONTAINER(tray.menu));
  size_t index = 0;
  for (GList* child = children; child != nullptr && index < items.size(); child = child->next) {
    gtk_menu_item_set_label(GTK_MENU_ITEM(child->data), items[index++].label.c_str());
  }
  g_list_free(children);
  return true;
}

void install_menu(Tray& tray, const std::vector<MenuItem>& items) {
  if (relabel_menu(tray, items)) return;
  // Our own reference: the old menu is destroyed when replaced, below.
  GtkWidget* menu = GTK_WIDGET(g_object_ref_sink(gtk_menu_new()));
  for (const auto& item : items) {
    GtkWidget* widget = gtk_menu_item_new_with_label(item.label.c_str());
    auto* data = new TrayItem{&tray, item.id};
    g_signal_connect_data(
        widget, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer p) {
          auto* chosen = static_cast<TrayItem*>(p);
          if (chosen->tray->on_menu) chosen->tray->on_menu(chosen->id);
        }),
        data, [](gpointer p, GClosure*) { delete static_cast<TrayItem*>(p); }, GConnectFlags{});
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
  }
  gtk_widget_show_all(menu);
  app_indicator_set_menu(tray.indicator, GTK_MENU(menu));
  // A menu is a toplevel of GTK's: dropping the indicator's reference does
  // not free it, and each rebuild would keep the old one for good.
  if (tray.menu != nullptr) {
    gtk_widget_destroy(tray.menu);
    g_object_unref(tray.menu);
  }
  tray.menu = menu;
  tray.item_ids.clear();
  for (const auto& item : items) tray.item_ids.push_back(item.id);
}

void set_title(Tray& tray, const std::string& tooltip) {
  // StatusNotifier hosts show the title as the tooltip.
  app_indicator_set_title(tray.indicator, tooltip.c_str());
}

void on_tray_connection(AppIndicator*, gboolean connected, gpointer data) {
  auto* tray = static_cast<Tray*>(data);
  if (!connected && !tray->reported_unavailable) {
    tray->reported_unavailable = true;
    std::cerr << "Tray icon unavailable: no StatusNotifier host on the session bus\n";
  }
}

}  // namespace

TrayIcons::TrayIcons(std::string identifier, std::string product_name)
    : identifier_(std::move(identifier)), product_name_(std::move(product_name)) {}

TrayIcons::~TrayIcons() = default;

namespace {

// Writes the icon's picture into the cache folder for the tray host to read;
// yields the folder, or why it cannot be had.
Result<std::filesystem::path> write_icon_file(const std::filesystem::path& cache_dir,
                                              const std::string& icon_name,
                                              const std::string& png) {
  if (cache_dir.empty()) return Failure{"no private cache folder for the tray icon"};
  const std::filesystem::path icon_dir = cache_dir / "tray";
  std::error_code error;
  std::filesystem::create_directories(icon_dir, error);
  if (error) return Failure{icon_dir.string() + ": " + error.message()};
  // Written under a new name, then renamed: a link left in its place is
  // replaced, never followed.
  const std::filesystem::path icon_file = icon_dir / (icon_name + ".png");
  const std::filesystem::path icon_temp = icon_dir / (icon_name + ".png.tmp");
  if (Status written = write_new_file(icon_temp, png); !written) return Failure{written.error()};
  std::filesystem::rename(icon_temp, icon_file, error);
  if (error) {
    std::filesystem::remove(icon_temp, error);
    return Failure{icon_file.filename().string() + ": " + error.message()};
  }
  return icon_dir;
}

}  // namespace

Status TrayIcons::create(const TrayOptions& options, TrayMenuHandler on_menu,
                         const std::filesystem::path& cache_dir) {
  const std::string icon_name = identifier_ + "-" + options.id;
  // A full or read-only cache folder costs the picture, never the tray and
  // its menu: the host then shows the installed icon of that name, if any.
  const auto icon_dir = write_icon_file(cache_dir, icon_name, options.icon_png);
  if (!icon_dir) std::cerr << "Tray icon picture unavailable: " << icon_dir.error() << "\n";

  auto tray = std::make_unique<Tray>();
  tray->id = options.id;
  tray->on_menu = std::move(on_menu);
  const std::string indicator_id = identifier_ + "." + options.id;
  tray->indicator = icon_dir ? app_indicator_new_with_path(
                                   indicator_id.c_str(), icon_name.c_str(),
                                   APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon_dir->c_str())
                             : app_indicator_new(indicator_id.c_str(), identifier_.c_str(),
                                                 APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (tray->indicator == nullptr) return Failure{"the tray icon could not be created"};
  app_indicator_set_title(tray->indicator, product_name_.c_str());
  g_signal_connect(tray->indicator, "connection-changed", G_CALLBACK(on_tray_connection),
                   tray.get());
  Tray* raw = tray.get();
  trays_[options.id] = std::move(tray);
  install_menu(*raw, options.items);
  set_title(*raw, options.tooltip);
  app_indicator_set_status(raw->indicator, APP_INDICATOR_STATUS_ACTIVE);
  return {};
}

void TrayIcons::set_menu(const std::string& id, const std::vector<MenuItem>& items) {
  install_menu(*trays_.at(id), items);
}

void TrayIcons::set_tooltip(const std::string& id, const std::string& tooltip) {
  set_title(*trays_.at(id), tooltip);
}

}  // namespace quorvel::shell::gtk
