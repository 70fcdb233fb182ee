/*
 * Checks how the app changes the login item and how it watches for the typing permission. Login
 * changes take effect at once and are read from the fake's counters. Permission requests start a
 * repeating check every 1.5 s on the fake clock, which ends with one "ax" message or, after 81
 * checks, with none.
 */
#include "core/selfcheck/self_test.h"
#include "fake/fake_platform.h"
#include "ready_page_fixture.h"

namespace quillmar {
namespace {

class Login : public testing::ReadyPageTest {};

TEST_F(Login, ChangesTheItemOnlyWhenItDiffers) {
  struct Case {
    bool enabled, on;
    int changes;
  };
  // The item is written only when the wanted state differs from the current one, so equal pairs
  // must leave the counter at zero.
  for (const Case c :
       {Case{true, true, 0}, Case{false, false, 0}, Case{false, true, 1}, Case{true, false, 1}}) {
    platform.login.enabled = c.enabled;
    platform.login.changes = 0;
    app->setLogin(c.on);
    EXPECT_EQ(platform.login.changes, c.changes) << c.enabled << c.on;
    EXPECT_EQ(platform.login.enabled, c.on);
  }
  EXPECT_TRUE(platform.syslog.lines.empty());
}

TEST_F(Login, AFailedChangeWritesOneSystemLogLineEachTime) {
  platform.login.failure = "Operation not permitted";
  app->setLogin(true);
  // The failed first attempt is not remembered as done, so the second tries again and logs again.
  app->setLogin(true);
  EXPECT_EQ(platform.syslog.lines,
            std::vector<std::string>(2, "Quillmar login item: Operation not permitted"));
  EXPECT_TRUE(messages().empty());
}

TEST_F(Login, SelfCheckModeLeavesTheItemAlone) {
  // An attached SelfTest is enough to make setLogin leave the real item untouched.
  app->observer = std::make_unique<SelfTest>(*app);
  platform.login.enabled = true;
  app->setLogin(false);
  EXPECT_EQ(platform.login.changes, 0);
}

class Permission : public testing::ReadyPageTest {
 protected:
  std::size_t axMessages() const { return messagesOfType("ax").size(); }
};

TEST_F(Permission, AlreadyTrustedOpensNothingAndSaysSoAfterOneInterval) {
  app->askPermission();
  EXPECT_EQ(platform.in.permissionRequests, 0);
  // Even with the permission present, the answer waits for the first check at 1.5 s.
  platform.clock.advance(1.4);
  EXPECT_EQ(axMessages(), 0u);
  platform.clock.advance(0.1);
  const Json granted{{"type", "ax"}, {"ok", true}};
  EXPECT_EQ(messagesOfType("ax"), std::vector<Json>{granted});
  platform.clock.advance(30);
  EXPECT_EQ(axMessages(), 1u) << "the watch has ended";
}

TEST_F(Permission, AGrantIsReportedAtTheNextCheck) {
  platform.in.trusted = false;
  app->askPermission();
  EXPECT_EQ(platform.in.permissionRequests, 1);
  platform.clock.advance(10);
  platform.in.trusted = true;
  platform.clock.advance(0.4);
  EXPECT_EQ(axMessages(), 0u);
  platform.clock.advance(0.1);  // the seventh check, 10.5 s after the request
  EXPECT_EQ(axMessages(), 1u);
}

TEST_F(Permission, TheWatchEndsSilentlyAfterEightyOneChecks) {
  platform.in.trusted = false;
  app->askPermission();
  app->askPermission();  // each request watches on its own
  // The 81st check falls at 81 × 1.5 = 121.5 s, so both watches are still scheduled at 121.4 s.
  platform.clock.advance(121.4);
  const std::size_t watching = platform.clock.scheduledCount();
  platform.clock.advance(0.1);  // the 81st check ends both watches
  EXPECT_EQ(platform.clock.scheduledCount(), watching - 2);
  // A grant after the end goes unreported, because nobody is checking any more.
  platform.in.trusted = true;
  platform.clock.advance(10);
  EXPECT_EQ(axMessages(), 0u);
}

TEST_F(Permission, EachRequestReportsOnItsOwn) {
  platform.in.trusted = false;
  app->askPermission();
  platform.clock.advance(0.5);
  app->askPermission();
  platform.in.trusted = true;
  // The requests check at 1.5 s and 2.0 s, so by 2.0 s both have reported.
  platform.clock.advance(1.5);
  EXPECT_EQ(axMessages(), 2u);
}

TEST_F(Permission, TheTimerStopsOnceTheAppIsGone) {
  platform.in.trusted = false;
  app->askPermission();
  const std::size_t scheduled = platform.clock.scheduledCount();
  app.reset();
  platform.clock.advance(1.5);
  // One timer fewer: the watch found the app gone and did not schedule itself again.
  EXPECT_EQ(platform.clock.scheduledCount(), scheduled - 1);
}

}  // namespace
}  // namespace quillmar
