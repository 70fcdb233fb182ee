// The engine's floor for tests/e2e/measure: a WebKitGTK window with nothing but a blank page,
// started and measured the way the program is (never shown, or shown with --show), so that the
// program's memory and wake-ups can be read against what any page in this engine costs.
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "about:blank");
  if (argc > 1 && strcmp(argv[1], "--show") == 0) gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
