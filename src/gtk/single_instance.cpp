// SingleInstance on GApplication: registration claims the name, a later launch forwards its
// command line (answered at once, so it never waits for the page), and the desktop's own
// Activate and Open calls arrive as the same requests.
#include "gtk/single_instance.h"

#include <functional>

#include "core/app/command_line.h"
#include "gtk/glib_run_loop.h"

namespace quillmar::gtk {
namespace {

using Refuse = std::function<void(const std::string& message)>;

std::string refusal(GFile* file) {
  GCharPtr name(g_file_get_parse_name(file));
  return std::string("cannot import ") + name.get() + ": not a local file";
}

// Board files can only be read from a local path; `refuse` tells the launching user of others.
std::vector<std::string> localPaths(const std::vector<GObjectPtr<GFile>>& files,
                                    const Refuse& refuse) {
  std::vector<std::string> paths;
  for (const auto& file : files) {
    GCharPtr path(g_file_get_path(file.get()));
    if (path) {
      paths.emplace_back(path.get());
    } else {
      refuse(refusal(file.get()));
    }
  }
  return paths;
}

// `fileFor` resolves an argument as the launching process sees it (its working folder).
std::vector<GObjectPtr<GFile>> filesOf(const CommandLine& line,
                                       const std::function<GFile*(const char*)>& fileFor) {
  std::vector<GObjectPtr<GFile>> files;
  for (const auto& argument : line.files) files.emplace_back(fileFor(argument.c_str()));
  return files;
}

std::vector<std::string> argumentsOf(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace

SingleInstance::SingleInstance(const std::string& id, const CommandLine& command, int argc,
                               char** argv)
    : argc_(argc),
      argv_(argv),
      application_(g_application_new(
          id.c_str(),
          GApplicationFlags(G_APPLICATION_HANDLES_OPEN | G_APPLICATION_HANDLES_COMMAND_LINE))) {
  g_signal_connect(application_.get(), "command-line", G_CALLBACK(onCommandLine), this);
  g_signal_connect(application_.get(), "activate", G_CALLBACK(onActivate), this);
  g_signal_connect(application_.get(), "open", G_CALLBACK(onOpen), this);

  // Without a session bus GApplication registers as a primary that nobody can reach.
  GError* error = nullptr;
  const bool registered = g_application_register(application_.get(), nullptr, &error);
  const GErrorPtr failure(error);
  if (registered) {
    remote_ = g_application_get_is_remote(application_.get());
  } else {
    g_warning("running without single-instance registration: %s",
              failure ? failure->message : "unknown error");
  }
  if (remote_) return;

  const auto files = filesOf(command, g_file_new_for_commandline_arg);
  Request request;
  request.files = localPaths(
      files, [](const std::string& message) { g_printerr("quillmar: %s\n", message.c_str()); });
  if (!request.files.empty()) early_.push_back(std::move(request));
}

int SingleInstance::handOver() { return g_application_run(application_.get(), argc_, argv_); }

void SingleInstance::serve(Handler handler) {
  handler_ = std::move(handler);
  std::vector<Request> early = std::move(early_);
  early_.clear();
  for (auto& request : early) receive(std::move(request));
}

void SingleInstance::receive(Request request) {
  if (!handler_) {
    early_.push_back(std::move(request));
    return;
  }
  runGuarded([&] { handler_(request); }, "a request of another launch");
}

// A plain launch or "--show" shows the panel; board files are imported, and the import shows the
// panel itself; "--toggle" and "--next" act as the two shortcuts.
int SingleInstance::onCommandLine(GApplication*, GApplicationCommandLine* line, gpointer self) {
  int argc = 0;
  GStrv argv = g_application_command_line_get_arguments(line, &argc);
  const CommandLine other = parseCommandLine(argumentsOf(argc, argv));
  g_strfreev(argv);

  const auto files = filesOf(other, [line](const char* argument) {
    return g_application_command_line_create_file_for_arg(line, argument);
  });
  int status = 0;
  Request request;
  request.files = localPaths(files, [line, &status](const std::string& message) {
    g_application_command_line_printerr(line, "quillmar: %s\n", message.c_str());
    status = 1;
  });
  request.toggle = other.toggle;
  request.next = other.next;
  request.show = other.show || (other.files.empty() && !other.toggle && !other.next);
  static_cast<SingleInstance*>(self)->receive(std::move(request));
  return status;
}

void SingleInstance::onActivate(GApplication*, gpointer self) {
  Request request;
  request.show = true;
  static_cast<SingleInstance*>(self)->receive(std::move(request));
}

void SingleInstance::onOpen(GApplication*, GFile** files, gint count, const gchar*, gpointer self) {
  std::vector<GObjectPtr<GFile>> held;
  for (gint i = 0; i < count; ++i) held.emplace_back(G_FILE(g_object_ref(files[i])));
  Request request;
  request.files =
      localPaths(held, [](const std::string& message) { g_warning("%s", message.c_str()); });
  static_cast<SingleInstance*>(self)->receive(std::move(request));
}

}  // namespace quillmar::gtk
