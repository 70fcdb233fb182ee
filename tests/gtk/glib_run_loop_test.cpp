// GlibRunLoop on GLib's real main context: order of posts and timers, cancelling from inside a
// timer, and background work handing its result back from another thread.
#include "gtk/glib_run_loop.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/gtk_test_support.h"

namespace quillmar::gtk {
namespace {

using testing::runFor;
using testing::runUntil;

TEST(GlibRunLoop, PostsRunAfterTheCurrentWorkInOrderAndTimersWhenDue) {
  GlibRunLoop loop;
  std::vector<std::string> order;
  // Registered first yet expected last: the posts are ready as soon as the loop turns, while this
  // waits 0.05 s.
  loop.after(0.05, [&] { order.push_back("timer"); });
  loop.post([&] { order.push_back("first"); });
  loop.post([&] { order.push_back("second"); });
  // Runs before the loop turns, so a post that ran its task on the spot would put "first" ahead of
  // "caller".
  order.push_back("caller");
  ASSERT_TRUE(runUntil([&] { return order.size() == 4; }));
  EXPECT_EQ(order, (std::vector<std::string>{"caller", "first", "second", "timer"}));
}

TEST(GlibRunLoop, RepeatingTimerStopsWhenItCancelsItself) {
  GlibRunLoop loop;
  int runs = 0;
  // Declared ahead of the callback, which captures it by reference and reads the id only once
  // every() has returned it.
  RunLoop::TimerId timer = 0;
  timer = loop.every(0.01, [&] {
    if (++runs == 3) loop.cancel(timer);
  });
  // Leaves time for about twenty runs at 0.01 s, so a timer that outlived its cancel would push
  // the count past 3.
  runFor(0.2);
  EXPECT_EQ(runs, 3);
}

TEST(GlibRunLoop, BackgroundWorkRunsOffTheMainThreadAndPostsBack) {
  GlibRunLoop loop;
  const auto main = std::this_thread::get_id();
  std::thread::id worker;
  bool back = false;
  loop.background([&] {
    // Written before the post and read only after the posted task has set back, so the two threads
    // never touch it at once.
    worker = std::this_thread::get_id();
    loop.post([&] { back = std::this_thread::get_id() == main; });
  });
  ASSERT_TRUE(runUntil([&] { return back; }));
  EXPECT_NE(worker, main);
}

TEST(GlibRunLoop, ThrowingTaskDoesNotStopTheLoop) {
  GlibRunLoop loop;
  bool later = false;
  loop.post([] { throw std::runtime_error("a failing task"); });
  loop.post([&] { later = true; });
  EXPECT_TRUE(runUntil([&] { return later; }));
}

}  // namespace
}  // namespace quillmar::gtk
