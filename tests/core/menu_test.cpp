/*
 * Feeds the status menu with descriptions as the page would send them and compares the entries
 * that result. The input is app->menuData and app->settings, and app->rebuildMenu turns both into
 * the entries held by the fake status item. Choosing an entry runs its action, which ends in
 * messages to the page, a visible panel or the end of the program. Much of the input is malformed
 * on purpose, to pin down which default takes its place.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel_fixture.h"

namespace quillmar {
namespace {

using Titles = std::vector<std::string>;

class MenuTest : public testing::PanelHostTest {
 protected:
  // The page is made ready before any test runs, so messages caused by menu choices are delivered
  // at once and can be read from the web view.
  MenuTest() {
    app->panel.build();
    pageReady();
    app->buildStatusItem();
  }
  fake::FakeStatusItem& status() { return *platform.status; }
  const std::vector<MenuEntry>& entries() { return status().entries; }
  // Replaces the whole description, so a key left out counts as absent and is not carried over
  // from an earlier call.
  void showMenu(const Json& data) {
    app->menuData = data;
    app->rebuildMenu();
  }
  // Returns the first match as a reference into the current entries, so it must not be kept across
  // a rebuild. A missing title throws, which fails the test with that title in the message.
  const MenuEntry& entryTitled(const std::string& title) {
    for (const auto& entry : entries()) {
      if (entry.title == title) return entry;
    }
    throw std::runtime_error("no menu entry titled " + title);
  }
  // Ids start at 101 and so differ from the positions; mixing up tag and index would show.
  Json clips(int count) {
    Json items = Json::array();
    for (int i = 1; i <= count; ++i)
      items.push_back({{"title", "clip " + std::to_string(i)}, {"id", 100 + i}});
    return items;
  }
};

TEST_F(MenuTest, AHugeDescriptionIsCutToFiftyClipsOfShortTitles) {
  Json items = clips(20000);
  items[0]["title"] = std::string(5000, 'x');
  showMenu({{"items", items}});
  // One heading, fifty clips and seven fixed entries: 58 in total, however many clips arrive.
  ASSERT_EQ(entries().size(), 1 + 50 + 7u);
  EXPECT_EQ(entries()[1].title, std::string(100, 'x'));
  EXPECT_EQ(entries()[50].title, "clip 50");
}

TEST_F(MenuTest, BeforeThePageDescribesItTheMenuHoldsTheFixedCommands) {
  // Without clips there is no entry for clearing the history, which leaves seven rows.
  EXPECT_EQ(status().titles(), (Titles{"Quillmar", "---", "Open Quillmar", "Pause recording", "---",
                                       "Settings\u2026", "Quit Quillmar"}));
  EXPECT_FALSE(entries()[0].enabled);
  EXPECT_EQ(entries()[0].action, MenuAction::None);
  EXPECT_EQ(entryTitled("Settings\u2026").acceleratorKey, ",");
  EXPECT_EQ(entryTitled("Quit Quillmar").acceleratorKey, "q");
  EXPECT_EQ(entryTitled("Quit Quillmar").modifiers, kMenuSuper);
  EXPECT_EQ(entryTitled("Open Quillmar").acceleratorKey, "");
  EXPECT_EQ(status().label, "Quillmar");
  ASSERT_TRUE(status().icon);
  EXPECT_TRUE(status().icon->isTemplate);
}

TEST_F(MenuTest, TheIconIsAGridOfFourRoundedSquares) {
  const Icon icon = App::menuIcon();
  EXPECT_EQ(icon.size, (Size{18, 18}));
  // Squares of 6.4 start at 2.2 and 10.4, which leaves a gap of 1.8 between them and ends at 16.8,
  // inside the 18 point icon. The filled square has no outline; the other three are drawn with a
  // 1.3 line.
  const std::vector<IconShape> expected{{{2.2, 10.4, 6.4, 6.4}, 1.8, true, 0},
                                        {{10.4, 10.4, 6.4, 6.4}, 1.8, false, 1.3},
                                        {{2.2, 2.2, 6.4, 6.4}, 1.8, false, 1.3},
                                        {{10.4, 2.2, 6.4, 6.4}, 1.8, false, 1.3}};
  ASSERT_EQ(icon.shapes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // The positions are compared with a tolerance, so they may be the result of floating-point
    // arithmetic.
    EXPECT_NEAR(icon.shapes[i].rect.x, expected[i].rect.x, 1e-9) << i;
    EXPECT_NEAR(icon.shapes[i].rect.y, expected[i].rect.y, 1e-9) << i;
    EXPECT_EQ(icon.shapes[i].rect.width, 6.4);
    EXPECT_EQ(icon.shapes[i].rect.height, 6.4);
    EXPECT_EQ(icon.shapes[i].cornerRadius, 1.8);
    EXPECT_EQ(icon.shapes[i].filled, expected[i].filled) << i;
    EXPECT_EQ(icon.shapes[i].lineWidth, expected[i].lineWidth) << i;
  }
}

TEST_F(MenuTest, RecentClipsAreNumberedUpToNineAndTaggedWithTheirIds) {
  showMenu({{"items", clips(12)}});
  ASSERT_EQ(entries().size(), 1 + 12 + 7u);
  EXPECT_EQ(entries()[0].title, "Recent clips");
  EXPECT_FALSE(entries()[0].enabled);
  for (int i = 0; i < 12; ++i) {
    const MenuEntry& clip = entries()[1 + i];
    EXPECT_EQ(clip.title, "clip " + std::to_string(i + 1));
    EXPECT_EQ(clip.action, MenuAction::Pick);
    EXPECT_EQ(clip.tag, 101 + i);
    // The ninth clip gets the key "9" and the tenth none, although the modifier stays set on every
    // clip.
    EXPECT_EQ(clip.acceleratorKey, i < 9 ? std::to_string(i + 1) : "");
    EXPECT_EQ(clip.modifiers, kMenuSuper);
  }
  const Titles titles = status().titles();
  // Skips the heading and the twelve clips to reach the fixed part.
  EXPECT_EQ(Titles(titles.begin() + 13, titles.end()),
            (Titles{"---", "Open Quillmar", "Pause recording", "Clear history\u2026", "---",
                    "Settings\u2026", "Quit Quillmar"}));
}

TEST_F(MenuTest, MalformedClipsFallBackToTheirDefaults) {
  // Values of the wrong type are not converted: the number 5 is no title, and neither "7" nor 3.5
  // is an id. Such a clip stays in the list with an empty title and the id 0.
  showMenu({{"items", {{{"title", 5}, {"id", "7"}}, {{"id", 3.5}}, Json::object()}}});
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(entries()[i].title, "");
    EXPECT_EQ(entries()[i].tag, 0);
  }
  status().choose(1);
  EXPECT_EQ(web().delivered().back(), (Json{{"type", "pick"}, {"id", 0}}));
}

TEST_F(MenuTest, WithoutUsableItemsTheMenuSaysCopiesWillShowUp) {
  // One element that is not an object spoils the whole list, so the valid clip "a" is not shown
  // either.
  for (const Json& items : {Json::array(), Json{{{"title", "a"}, {"id", 1}}, 2}, Json("clips")}) {
    showMenu({{"items", items}, {"rec", true}});
    EXPECT_EQ(status().titles(),
              (Titles{"Copies will show up here", "---", "Open Quillmar", "Pause recording", "---",
                      "Settings\u2026", "Quit Quillmar"}))
        << items;
    EXPECT_FALSE(entries()[0].enabled);
  }
}

TEST_F(MenuTest, TheQueueSectionShowsPositionAndTotalAsPlainText) {
  struct Case {
    Json queue;
    const char* text;
  };
  // Whole numbers lose their fraction, so 2.0 reads "2" while 2.5 stays. A missing position counts
  // as 0, and strings are inserted as they are.
  const Case cases[] = {
      {{{"pos", 2}, {"total", 5}}, "Paste in order: 2 of 5"},
      {{{"total", 5}}, "Paste in order: 0 of 5"},
      {{{"pos", 2.0}, {"total", 2.5}}, "Paste in order: 2 of 2.5"},
      {{{"pos", "two"}, {"total", "five"}}, "Paste in order: two of five"},
  };
  for (const auto& c : cases) {
    showMenu({{"items", Json::array()}, {"queue", c.queue}});
    const Titles titles = status().titles();
    EXPECT_EQ(Titles(titles.begin() + 1, titles.begin() + 4), (Titles{"---", c.text, "Stop"}));
    EXPECT_FALSE(entries()[2].enabled);
    EXPECT_EQ(entries()[3].action, MenuAction::StopQueue);
  }
  showMenu({{"items", Json::array()}, {"queue", Json::array({2, 5})}});
  EXPECT_EQ(entries()[1].title, "");  // no queue section: the separator before Open
}

TEST_F(MenuTest, TheQueueTextFromThePageReceivesTheNumbers) {
  // Each placeholder is replaced wherever it occurs, so {pos} may appear twice.
  showMenu({{"queue", {{"pos", 1}, {"total", 3}}}, {"L", {{"queue", "{pos}/{total} ({pos})"}}}});
  EXPECT_EQ(status().titles()[2], "1/3 (1)");
}

TEST_F(MenuTest, TextsComeFromThePagesTableWhenAllOfItAreStrings) {
  // An empty text is a valid string and is kept, so the Open entry has no title here but still has
  // its action. The ellipsis after "Vider" is added by the menu.
  showMenu({{"items", clips(1)}, {"L", {{"clear", "Vider"}, {"open", ""}, {"recent", "Récents"}}}});
  EXPECT_EQ(entries()[0].title, "Récents");
  EXPECT_EQ(entryTitled("Vider\u2026").action, MenuAction::Clear);
  EXPECT_EQ(entries()[3].title, "");
  EXPECT_EQ(entries()[3].action, MenuAction::Open);

  // The single number under "quit" makes the whole table unusable, so even the valid "clear" text
  // falls back.
  showMenu({{"items", clips(1)}, {"L", {{"clear", "Vider"}, {"quit", 3}}}});
  EXPECT_EQ(entryTitled("Clear history\u2026").action, MenuAction::Clear);
  EXPECT_EQ(app->L("clear", "fallback"), "fallback");
}

TEST_F(MenuTest, OnlyRecordingExactlyOffOffersToResume) {
  // Only the boolean false means off; the string "false" and the number 0 still count as
  // recording.
  const std::pair<Json, const char*> cases[] = {{false, "Resume recording"},
                                                {true, "Pause recording"},
                                                {"false", "Pause recording"},
                                                {0, "Pause recording"}};
  for (const auto& [rec, title] : cases) {
    showMenu({{"rec", rec}});
    EXPECT_EQ(entryTitled(title).action, MenuAction::ToggleRecord) << rec;
  }
}

TEST_F(MenuTest, TheOpenItemShowsTheOpenShortcut) {
  struct Case {
    Json shortcut;
    const char* key;
    unsigned modifiers;
  };
  // The words opt, ctrl and cmd become Alt, Control and Super. An unknown modifier or a value that
  // is not a string leaves the entry without a key and with the plain Super modifier.
  const Case cases[] = {
      {"ctrl-opt-v", "v", kMenuAlt | kMenuControl},
      {"shift-cmd-c", "c", kMenuShift | kMenuSuper},
      {"opt-cmd-v", "v", kMenuAlt | kMenuSuper},
      {"hyper-v", "", kMenuSuper},
      {1, "", kMenuSuper},
  };
  for (const auto& c : cases) {
    app->settings = {{"shortcut", c.shortcut}};
    app->rebuildMenu();
    EXPECT_EQ(entryTitled("Open Quillmar").acceleratorKey, c.key) << c.shortcut;
    EXPECT_EQ(entryTitled("Open Quillmar").modifiers, c.modifiers) << c.shortcut;
  }
}

TEST_F(MenuTest, ArabicLaysTheMenuOutRightToLeftUntilAnotherLanguageIsSet) {
  // The steps build on one another, so their order matters. The number 7 is no language and leaves
  // the right-to-left layout from the step before, "en" switches it back, and "ar-EG" does not
  // turn it on again.
  const std::pair<Json, LayoutDirection> steps[] = {
      {{{"lang", "ar"}}, LayoutDirection::RightToLeft},
      {{{"lang", 7}}, LayoutDirection::RightToLeft},
      {{{"lang", "en"}}, LayoutDirection::LeftToRight},
      {Json::object(), LayoutDirection::LeftToRight},
      {{{"lang", "ar-EG"}}, LayoutDirection::LeftToRight},
  };
  for (const auto& [settings, direction] : steps) {
    app->settings = settings;
    app->rebuildMenu();
    EXPECT_EQ(status().direction, direction) << settings;
  }
}

TEST_F(MenuTest, ChoicesBecomeMessagesForThePage) {
  showMenu({{"items", clips(2)}, {"queue", {{"pos", 1}, {"total", 2}}}});
  // Index 0 is the heading, so index 2 is the second clip, with the id 102.
  status().choose(2);
  // The queue section shifts the rows below it, so these entries are found by action and not by a
  // fixed index.
  status().choose(
      std::size_t(std::ranges::find(entries(), MenuAction::ToggleRecord, &MenuEntry::action) -
                  entries().begin()));
  status().choose(std::size_t(
      std::ranges::find(entries(), MenuAction::StopQueue, &MenuEntry::action) - entries().begin()));
  EXPECT_EQ(web().delivered(),
            (std::vector<Json>{
                {{"type", "pick"}, {"id", 102}}, {{"type", "record"}}, {{"type", "stopQueue"}}}));
}

TEST_F(MenuTest, OpenClearAndSettingsShowThePanel) {
  struct Case {
    MenuAction action;
    std::vector<Json> messages;
  };
  const Json ax{{"type", "ax"}, {"ok", true}};
  // The permission state goes out first, then the show message. Clearing also switches to the home
  // view before "clearAll" is sent.
  const Case cases[] = {
      {MenuAction::Open, {ax, {{"type", "show"}, {"reason", "menu"}}}},
      {MenuAction::Clear,
       {ax, {{"type", "show"}, {"reason", "menu"}, {"view", "home"}}, {{"type", "clearAll"}}}},
      {MenuAction::Settings, {ax, {{"type", "show"}, {"reason", "menu"}, {"view", "settings"}}}},
  };
  for (const auto& c : cases) {
    // The panel is hidden and the recorded scripts are dropped, so each case must show the panel
    // again and is compared with its own messages alone.
    panel().hide();
    web().scripts.clear();
    app->menuAction(c.action, 0);
    EXPECT_TRUE(panel().visible);
    EXPECT_EQ(web().delivered(), c.messages);
  }
}

TEST_F(MenuTest, QuitBeforeThePageIsReadyEndsAtOnce) {
  // Takes the channel back to a page that is not ready, undoing what the fixture set up.
  app->channel.stopDelivering();
  // Quit is the last entry of the menu.
  status().choose(entries().size() - 1);
  EXPECT_TRUE(platform.app.terminated);
  EXPECT_TRUE(web().scripts.empty());
}

}  // namespace
}  // namespace quillmar
