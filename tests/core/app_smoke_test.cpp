/*
 * Builds an app over a fake platform at change count 41 and checks the three fields it starts
 * with.
 */
#include <gtest/gtest.h>

#include "core/app/app.h"
#include "fake/fake_platform.h"

namespace quillmar {

TEST(App, ConstructionTakesTheCurrentChangeCount) {
  fake::FakePlatform platform;
  platform.board.count = 41;
  auto app = std::make_shared<App>(platform);
  EXPECT_EQ(app->lastChange, 41);
  EXPECT_EQ(app->ownChange, -1);
  EXPECT_FALSE(app->ready);
}

}  // namespace quillmar
