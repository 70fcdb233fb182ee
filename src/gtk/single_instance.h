// SingleInstance: one Quillmar per user session. The first launch owns the program's name on the
// session bus; a later launch hands its command line to it and ends. Without a session bus every
// launch runs alone.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

#include "core/app/command_line.h"
#include "gtk/gobject_ptr.h"

namespace quillmar::gtk {

class SingleInstance {
 public:
  // What a launch asks of the running program.
  struct Request {
    bool show = false;               // show the panel
    bool toggle = false;             // as the open shortcut
    bool next = false;               // as the paste-next shortcut
    std::vector<std::string> files;  // board files to import, absolute paths
  };
  using Handler = std::function<void(const Request&)>;

  // Claims `id` (a D-Bus name) on the session bus for this launch, whose arguments (program path
  // first, GTK's own options already taken out) stay readable until handOver() returns;
  // `command` is what they ask, and the board files it names become the first request. Call
  // before the main loop runs.
  SingleInstance(const std::string& id, const CommandLine& command, int argc, char** argv);
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Another process owns the name: this one hands over and ends.
  bool isRemote() const { return remote_; }
  // Sends this launch's arguments to the running instance and waits until it has taken them;
  // returns the exit status for this process.
  int handOver();
  // Starts handing requests to `handler` on the main loop, those that came earlier first.
  void serve(Handler handler);

 private:
  void receive(Request request);
  static int onCommandLine(GApplication* application, GApplicationCommandLine* line, gpointer self);
  static void onActivate(GApplication* application, gpointer self);
  static void onOpen(GApplication* application, GFile** files, gint count, const gchar* hint,
                     gpointer self);

  int argc_;
  char** argv_;
  GObjectPtr<GApplication> application_;
  bool remote_ = false;
  std::vector<Request> early_;  // arrived before serve()
  Handler handler_;
};

}  // namespace quillmar::gtk
