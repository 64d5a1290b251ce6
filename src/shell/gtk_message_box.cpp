#include <gtk/gtk.h>

#include <iostream>

#include "shell/message_box.h"

namespace quorvel::shell {

void show_error_message_box(const std::string& caption, const std::string& text) {
  if (!gtk_init_check(nullptr, nullptr)) {
    // No display: the message still reaches whoever started the program.
    std::cerr << caption << ": " << text << "\n";
    return;
  }
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_OK, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace quorvel::shell
