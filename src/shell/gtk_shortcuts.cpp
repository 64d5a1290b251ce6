/*
 * Turns accelerators written as "Ctrl+Alt+P" into keybinder's form and grabs them for the whole
 * desktop. GlobalShortcuts::add converts the text, then binds it with on_shortcut as the callback
 * and the Shortcut record as its data, and keeps that record. keybinder is set up on the first
 * add, and only on an X11 display.
 */
#include "shell/gtk_shortcuts.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <keybinder.h>
// Xlib names a type "Status"; ours is the result type.
#undef Status

#include <map>

namespace quorvel::shell::gtk {

struct GlobalShortcuts::Shortcut {
  std::string keystring;
  std::function<void()> on_press;
};

namespace {

// keybinder hands back the record given at bind time; its on_press may be empty.
void on_shortcut(const char*, gpointer data) {
  auto* shortcut = static_cast<GlobalShortcuts::Shortcut*>(data);
  if (shortcut->on_press) shortcut->on_press();
}

}  // namespace

Result<std::string> keybinder_accelerator(const std::string& accelerator) {
  std::string result;
  size_t begin = 0;
  while (true) {
    const size_t plus = accelerator.find('+', begin);
    // When no '+' is left, plus is npos and substr takes the rest of the text.
    const std::string part = accelerator.substr(begin, plus - begin);
    // An empty part fails, as in "Ctrl++P", a leading '+' or a trailing one like "Ctrl+".
    if (part.empty()) return Failure{"invalid accelerator: " + accelerator};
    // The last part is the key and goes in as given: "Ctrl+Alt+P" yields "<Ctrl>", "<Alt>", then
    // "P", so "<Ctrl><Alt>P".
    if (plus == std::string::npos) {
      result += part;
      break;
    }
    static const std::map<std::string, std::string> kModifiers = {{"Ctrl", "<Ctrl>"},
                                                                  {"Control", "<Ctrl>"},
                                                                  {"Alt", "<Alt>"},
                                                                  {"Shift", "<Shift>"},
                                                                  {"Super", "<Super>"}};
    const auto modifier = kModifiers.find(part);
    if (modifier == kModifiers.end()) return Failure{"unknown modifier: " + part};
    result += modifier->second;
    begin = plus + 1;
  }
  guint key = 0;
  GdkModifierType modifiers{};
  // GTK's parser checks the key name; a zero key means it does not know the name.
  gtk_accelerator_parse(result.c_str(), &key, &modifiers);
  if (key == 0) return Failure{"invalid accelerator: " + accelerator};
  return result;
}

GlobalShortcuts::GlobalShortcuts() = default;
GlobalShortcuts::~GlobalShortcuts() = default;

Status GlobalShortcuts::add(const std::string& accelerator, std::function<void()> on_press) {
  // A failure here leaves keybinder_ready_ false, so a later add checks the display again.
  if (!keybinder_ready_) {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
      return Failure{"global shortcuts need an X11 display"};
    }
    keybinder_init();
    keybinder_ready_ = true;
  }
  auto keystring = keybinder_accelerator(accelerator);
  if (!keystring) return Failure{keystring.error()};
  // Held through unique_ptr so its address, the callback's data, stays put when the vector grows.
  auto shortcut = std::make_unique<Shortcut>(Shortcut{*keystring, std::move(on_press)});
  if (!keybinder_bind(shortcut->keystring.c_str(), on_shortcut, shortcut.get())) {
    return Failure{"the key combination is taken by another program"};
  }
  // Only a bound shortcut is kept; one that failed to bind is freed on return.
  shortcuts_.push_back(std::move(shortcut));
  return {};
}

}  // namespace quorvel::shell::gtk
