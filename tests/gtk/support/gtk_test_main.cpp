// The entry point of every desktop backend test program: GTK on X11, as the program runs it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  gdk_set_allowed_backends("x11");
  gtk_init(&argc, &argv);
  return RUN_ALL_TESTS();
}
