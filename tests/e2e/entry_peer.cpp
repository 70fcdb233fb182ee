// entry_peer FILE TITLE: a GTK window with one text entry, the kind of application a paste lands
// in. Writes the entry's text to FILE after every change. An X11 client unless GDK_BACKEND names
// another (GDK_BACKEND=wayland: a native Wayland client). Prints "focused" and "unfocused" as the
// window gains and loses the keyboard, for compositors a test cannot ask.
#include <gtk/gtk.h>

#include <cstdio>

namespace {

void saveText(GtkEditable* entry, gpointer path) {
  if (FILE* out = std::fopen(static_cast<const char*>(path), "w")) {
    std::fputs(gtk_entry_get_text(GTK_ENTRY(entry)), out);
    std::fclose(out);
  }
}

gboolean printFocus(GtkWidget*, GdkEventFocus* event, gpointer) {
  std::puts(event->in ? "focused" : "unfocused");
  std::fflush(stdout);
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  if (!g_getenv("GDK_BACKEND")) gdk_set_allowed_backends("x11");
  gtk_init(&argc, &argv);
  if (argc != 3) return 2;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), argv[2]);
  GtkWidget* entry = gtk_entry_new();
  gtk_container_add(GTK_CONTAINER(window), entry);
  g_signal_connect(entry, "changed", G_CALLBACK(saveText), argv[1]);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(printFocus), nullptr);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(printFocus), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
