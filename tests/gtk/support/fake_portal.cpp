/*
 * Runs the portal script as a child process and learns what it was asked through a log file of one
 * JSON object per line. The constructor returns once the ready line is there, so a test can create
 * its client straight away. After that calls() reads the log afresh each time and keys() builds on
 * it, which lets tests poll both inside runUntil. Orders in the other direction go over the
 * session bus through asDesktop().
 */
#include "support/fake_portal.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "gtk/gobject_ptr.h"
#include "gtk/portal/portal_client.h"
#include "support/gtk_test_support.h"

namespace quillmar::gtk::testing {

FakePortal::FakePortal(const std::filesystem::path& log, std::vector<std::string> options)
    : log_(log),
      // The log is written by another process: the loop wakes to read it.
      tick_(g_timeout_add(
          20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr)) {
  std::vector<const char*> argv{QUILLMAR_FAKE_PORTAL, log.c_str()};
  for (const auto& option : options) argv.push_back(option.c_str());
  argv.push_back(nullptr);
  GError* error = nullptr;
  // Without DO_NOT_REAP_CHILD GLib would reap the child itself, and the destructor could not wait
  // for pid_.
  EXPECT_TRUE(g_spawn_async(nullptr, const_cast<char**>(argv.data()), nullptr,
                            G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid_, &error))
      << (error ? error->message : "");
  EXPECT_TRUE(runUntil([&] { return !calls("ready").empty(); }));
}

// Waits for the process to end, so a later test's portal does not meet this one still running.
FakePortal::~FakePortal() {
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

std::vector<nlohmann::json> FakePortal::calls(const std::string& method) const {
  std::vector<nlohmann::json> found;
  std::ifstream in(log_);
  for (std::string line; std::getline(in, line);) {
    auto entry = nlohmann::json::parse(line);
    // A line without a "call" field counts as "ready".
    if (entry.value("call", "ready") == method) found.push_back(entry);
  }
  return found;
}

std::vector<std::pair<int, int>> FakePortal::keys() const {
  std::vector<std::pair<int, int>> sent;
  for (const auto& call : calls("NotifyKeyboardKeycode"))
    sent.emplace_back(call["keycode"], call["state"]);
  return sent;
}

// A floating `parameters`, as g_variant_new returns it, is consumed by the call, so callers do not
// free it.
void FakePortal::asDesktop(const char* method, GVariant* parameters) {
  const GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  // The reply says nothing; the call only waits for the fake to have acted.
  const GVariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), kPortalName, kPortalPath, "org.quillmar.FakePortal", method, parameters, nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
}

// Leftovers must go: an old log would already hold a ready line, and FakePortal would stop waiting
// before its own process is up.
void PortalTest::SetUp() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  folder_ = std::filesystem::temp_directory_path() /
            ("quillmar-portal-" + std::to_string(getpid()) + "-" + test->name());
  std::filesystem::remove_all(folder_);
  std::filesystem::create_directories(folder_);
}

void PortalTest::TearDown() { std::filesystem::remove_all(folder_); }

}  // namespace quillmar::gtk::testing
