/*
 * Tests where the data and page folders are found, how they are created, and how the state
 * document, its backup and the log are kept in them. loadState is at the centre: a readable
 * document is returned and copied to the backup, while a damaged one is moved aside under a dated
 * name and the backup text is returned instead. Most tests write files straight to disk, make one
 * call and then compare the folder's names, contents and modes. Times are passed in as numbers, so
 * dated names and log stamps can be predicted.
 */
#include "core/storage/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/storage/files.h"
#include "fake/fake_platform.h"
#include "panel_fixture.h"

namespace quillmar {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::writeFile;

// The fraction is above one half, so rounding instead of dropping it would show as 1800000001 in
// file names and as a later second in the log.
constexpr double kNow = 1800000000.75;  // 2027-01-15T08:00:00Z and a fraction

// Gives the nine permission bits. The structure starts zeroed, so a path that cannot be read gives
// 0 and fails the comparisons with 0600 or 0700.
unsigned mode(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

// Directory order is unspecified, so the names are sorted before they are compared. Comparing the
// whole list also catches leftover temporary files.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The marker keeps an absent file apart from an empty one, which matters where an empty document
// is set aside.
std::string contentOf(const fs::path& path) { return readWholeFile(path).value_or("<missing>"); }

// ---- where the folders are ----

struct Resolution {
  std::map<std::string, std::string> env;
  std::string data;  // relative results are against the current directory
  std::string web;
};

// QUILLMAR_DATA wins and is used as it stands, with no "Quillmar" added and no expansion of "~".
// Next comes XDG_DATA_HOME, which counts only when it is absolute, then .local/share under HOME.
// An empty variable counts as unset. QUILLMAR_WEB replaces the resources' web folder in the same
// way, and a relative value is taken from the current directory.
TEST(PathsResolve, FollowsTheEnvironment) {
  const fs::path here = fs::current_path();
  const std::vector<Resolution> cases = {
      {{{"QUILLMAR_DATA", "/srv/q"}, {"XDG_DATA_HOME", "/xdg"}}, "/srv/q", "/res/web"},
      {{{"QUILLMAR_DATA", ""}, {"XDG_DATA_HOME", "/xdg"}}, "/xdg/Quillmar", "/res/web"},
      {{{"QUILLMAR_DATA", "rel/q"}}, (here / "rel/q").string(), "/res/web"},
      {{{"QUILLMAR_DATA", "~/q"}}, (here / "~/q").string(), "/res/web"},
      {{{"HOME", "/home/u"}}, "/home/u/.local/share/Quillmar", "/res/web"},
      {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.local/share/Quillmar", "/res/web"},
      {{{"XDG_DATA_HOME", "relative"}, {"HOME", "/home/u"}},
       "/home/u/.local/share/Quillmar",
       "/res/web"},
      {{{"HOME", "/h"}, {"QUILLMAR_WEB", "/pages"}}, "/h/.local/share/Quillmar", "/pages"},
      {{{"HOME", "/h"}, {"QUILLMAR_WEB", ""}}, "/h/.local/share/Quillmar", "/res/web"},
      {{{"HOME", "/h"}, {"QUILLMAR_WEB", "site"}},
       "/h/.local/share/Quillmar",
       (here / "site").string()},
  };
  for (const auto& row : cases) {
    fake::FakeApplication application;
    application.env = row.env;
    application.resources = "/res";
    const Paths paths = Paths::resolve(application);
    EXPECT_EQ(paths.data(), fs::path(row.data)) << row.data;
    EXPECT_EQ(paths.web(), fs::path(row.web)) << row.web;
  }
}

// The account's home differs between machines, so only the shape of the result is checked.
TEST(PathsResolve, WithoutHomeUsesTheAccountsHomeFolder) {
  fake::FakeApplication application;
  application.env.clear();
  const fs::path data = Paths::resolve(application).data();
  EXPECT_TRUE(data.is_absolute());
  EXPECT_EQ(data.filename(), "Quillmar");
}

// The answer is held for the whole process, so another test may already have settled it. The later
// calls are therefore compared with the first result and not with fixed paths.
TEST(PathsForProcess, KeepsTheFirstAnswer) {
  fake::FakeApplication application;
  const Paths first = Paths::forProcess(application);
  application.env = {{"QUILLMAR_DATA", "/somewhere/else"}, {"QUILLMAR_WEB", "/other/web"}};
  EXPECT_EQ(Paths::forProcess(application).data(), first.data());
  EXPECT_EQ(Paths::forProcess(application).web(), first.web());
}

// ---- the folders ----

TEST(PathsMake, CreatesEveryMissingFolderOwnerOnly) {
  TempFolder folder;
  const Paths paths(folder.path() / "a" / "b" / "data", "/web");
  paths.make();
  // The parents on the way are checked too, since a mode given only to the last folder would leave
  // them open to others.
  for (const auto& created :
       {folder.path() / "a", folder.path() / "a" / "b", paths.data(), paths.images()}) {
    EXPECT_TRUE(fs::is_directory(created)) << created;
    EXPECT_EQ(mode(created), 0700u) << created;
  }
  paths.make();  // existing folders are no error
  EXPECT_TRUE(fs::is_directory(paths.images()));
}

// A regular file stands where a parent folder is needed, so creation fails even for a user whom
// permission bits would not stop. None of the calls may throw, and loading then gives an empty
// state.
TEST(PathsMake, AFolderThatCannotBeCreatedLeavesWritesFailingQuietly) {
  TempFolder folder;
  writeFile(folder.path() / "file", "x");
  const Paths paths(folder.path() / "file" / "data", "/web");
  paths.make();
  paths.writeState("{}");
  paths.appendLog("nowhere", kNow);
  EXPECT_EQ(paths.loadState(kNow).state, "");
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"file"});
}

// ---- the state document ----

class PathsState : public ::testing::Test {
 protected:
  // make() also creates the images folder, which is why "images" appears in the listings of this
  // fixture's data folder.
  PathsState() { paths.make(); }
  TempFolder folder;
  Paths paths{folder.path() / "data", "/web"};
  const std::string damagedName = "state.damaged-1800000000.json";
};

// An absent document is not a damaged one: nothing is set aside and no backup is created.
TEST_F(PathsState, NoDocumentsGiveTwoEmptyTextsAndTouchNothing) {
  const StateTexts texts = paths.loadState(kNow);
  EXPECT_EQ(texts.state, "");
  EXPECT_EQ(texts.backup, "");
  EXPECT_EQ(namesIn(paths.data()), std::vector<std::string>{"images"});
}

TEST_F(PathsState, AValidDocumentBecomesTheBackup) {
  for (const std::string document : {
           "{}",
           "[]",
           " \n{\"clips\": [\"é 🇯🇵\"]}\n",
           "[1, {\"a\": null}]",
           // The page's writer escapes lone surrogates, and its parser takes them back.
           R"(["\ud800"])",
           R"({"t": "a\uDFFFb\udbff"})",
           R"(["\ud83d\ude00", "\\ud800"])",
       }) {
    // The older backup is put back for each document, so finding the new text there proves that
    // this load replaced it.
    writeFile(paths.backup(), "[\"older\"]");
    writeFile(paths.state(), document);
    const StateTexts texts = paths.loadState(kNow);
    EXPECT_EQ(texts.state, document);
    EXPECT_EQ(texts.backup, "") << "the backup is the state itself";
    EXPECT_EQ(contentOf(paths.backup()), document);
    EXPECT_EQ(contentOf(paths.state()), document);
    EXPECT_EQ(mode(paths.backup()), 0600u);
  }
  EXPECT_EQ(namesIn(paths.data()),
            (std::vector<std::string>{"images", "state.backup.json", "state.json"}));
}

// The mark is removed before the text is returned and before it is copied to the backup. A damaged
// file is set aside with its bytes unchanged, so the copy still holds the mark.
TEST_F(PathsState, AByteOrderMarkIsDroppedSoThePageGetsTextItCanParse) {
  const std::string bom = "\xEF\xBB\xBF";
  writeFile(paths.state(), bom + "{\"clips\": [1]}");
  const StateTexts texts = paths.loadState(kNow);
  EXPECT_EQ(texts.state, "{\"clips\": [1]}");
  EXPECT_EQ(texts.backup, "");
  EXPECT_EQ(contentOf(paths.backup()), "{\"clips\": [1]}");

  // A backup an older version copied with its mark reaches the page without it, and a mark with
  // nothing after it is no document.
  writeFile(paths.backup(), bom + "[\"old\"]");
  writeFile(paths.state(), bom);
  const StateTexts damaged = paths.loadState(kNow);
  EXPECT_EQ(damaged.state, "");
  EXPECT_EQ(damaged.backup, "[\"old\"]");
  EXPECT_EQ(contentOf(paths.data() / damagedName), bom);
}

TEST_F(PathsState, ADamagedDocumentIsSetAsideAndTheBackupKept) {
  const std::vector<std::string> damaged = {
      "",          // empty
      "42",        // a bare number
      "\"text\"",  // a bare string
      "null",
      "{\"a\": 1",                   // cut short
      "{\"a\": \"\xff\xfe\"}",       // not UTF-8
      "[\"\xed\xa0\x80\"]",          // an encoded surrogate is not UTF-8 either
      "{} {}",                       // trailing data
      R"([\ud800])",                 // an escape outside a string
      R"(["\ud80"])",                // an escape cut short
      R"(["\ud800)",                 // a string cut short after a surrogate
      "\xEF\xBB\xBF\xEF\xBB\xBF[]",  // only one mark is dropped
  };
  for (const auto& document : damaged) {
    // Each document gets a folder of its own, because all of them are loaded at the same second
    // and would otherwise take numbered names.
    TempFolder scratch;
    const Paths at(scratch.path(), "/web");
    writeFile(at.backup(), "{\"good\": true}");
    writeFile(at.state(), document);
    const StateTexts texts = at.loadState(kNow);
    EXPECT_EQ(texts.state, "") << document;
    EXPECT_EQ(texts.backup, "{\"good\": true}") << document;
    EXPECT_FALSE(fs::exists(at.state())) << document;
    EXPECT_EQ(contentOf(scratch.path() / damagedName), document);
  }
}

// The first copy of a second takes the plain name and later ones the next free number. "second"
// gets -1, -2 is already taken, so "third" gets -3 and "fourth" -4. That makes five copies, just
// within the limit, so none is removed.
TEST_F(PathsState, DamagedDocumentsOfOneSecondEachGetANameOfTheirOwn) {
  writeFile(paths.data() / "state.damaged-1800000000-2.json", "taken earlier");
  for (const std::string document : {"first", "second", "third", "fourth"}) {
    writeFile(paths.state(), document);
    // Adding 0.2 gives 1800000000.95, which is still the same whole second.
    EXPECT_EQ(paths.loadState(kNow + 0.2).state, "") << document;
    EXPECT_FALSE(fs::exists(paths.state())) << document;
  }
  EXPECT_EQ(contentOf(paths.data() / damagedName), "first");
  EXPECT_EQ(contentOf(paths.data() / "state.damaged-1800000000-1.json"), "second");
  EXPECT_EQ(contentOf(paths.data() / "state.damaged-1800000000-2.json"), "taken earlier");
  EXPECT_EQ(contentOf(paths.data() / "state.damaged-1800000000-3.json"), "third");
  EXPECT_EQ(contentOf(paths.data() / "state.damaged-1800000000-4.json"), "fourth");
}

// A page that keeps saving what it cannot read again leaves a damaged copy at every start: only
// the newest five are kept, and no more than 128 MiB of them unless the newest alone is larger.
TEST_F(PathsState, OnlyTheNewestDamagedCopiesAreKeptAndTheRemovedOnesNamed) {
  // Sets a file's size without writing that many bytes, so the size limits can be tested cheaply.
  const auto sparse = [&](const std::string& name, std::uintmax_t bytes) {
    writeFile(paths.data() / name, "");
    fs::resize_file(paths.data() / name, bytes);
  };
  sparse("state.damaged-1700000000.json", 10);
  sparse("state.damaged-1700000000-12.json", 100u << 20);
  writeFile(paths.data() / "state.damaged-notes.json", "not one of ours: left alone");
  std::vector<std::string> removed;
  // The two old copies and the first three starts make five. From the fourth start on, each new
  // copy pushes out the oldest: the plain 1700000000, then its -12, then 1800000000.
  for (int start = 0; start < 6; ++start) {
    writeFile(paths.state(), "damaged at start " + std::to_string(start));
    const StateTexts texts = paths.loadState(kNow + 10 * start);
    removed.insert(removed.end(), texts.removed.begin(), texts.removed.end());
  }
  EXPECT_EQ(namesIn(paths.data()),
            (std::vector<std::string>{
                "images", "state.damaged-1800000010.json", "state.damaged-1800000020.json",
                "state.damaged-1800000030.json", "state.damaged-1800000040.json",
                "state.damaged-1800000050.json", "state.damaged-notes.json"}));
  EXPECT_EQ(removed,
            (std::vector<std::string>{
                "removed the old damaged copy state.damaged-1700000000.json (10 bytes)",
                "removed the old damaged copy state.damaged-1700000000-12.json (104857600 bytes)",
                "removed the old damaged copy state.damaged-1800000000.json (18 bytes)"}));

  // Older copies are kept only as far as the bytes allow, and the newest whatever its size.
  sparse("state.damaged-1800000099.json", 200u << 20);
  writeFile(paths.state(), "damaged once more");
  // Going from the newest, the 200 MiB copy of 1800000099 does not fit and is removed, but it does
  // not use up a place. The four older ones from 1800000050 to 1800000020 still fit, which leaves
  // 1800000010 as the second removal.
  EXPECT_EQ(paths.loadState(kNow + 100).removed.size(), 2u);
  EXPECT_EQ(namesIn(paths.data()),
            (std::vector<std::string>{
                "images", "state.damaged-1800000020.json", "state.damaged-1800000030.json",
                "state.damaged-1800000040.json", "state.damaged-1800000050.json",
                "state.damaged-1800000100.json", "state.damaged-notes.json"}));
  writeFile(paths.state(), "");
  // The added bytes are zeros, so the document is damaged. At 200 MiB it is kept as the newest but
  // leaves no room for others, and all five older copies go.
  fs::resize_file(paths.state(), 200u << 20);
  EXPECT_EQ(paths.loadState(kNow + 200).removed.size(), 5u);
  EXPECT_EQ(namesIn(paths.data()),
            (std::vector<std::string>{"images", "state.damaged-1800000200.json",
                                      "state.damaged-notes.json"}));
}

// A large history would cost a write of its size at every start: the backup is written only when
// the state differs from it.
TEST_F(PathsState, TheBackupIsWrittenOnlyWhenTheStateChanged) {
  // Writing the same text again would leave the content equal, so the inode number is compared: it
  // changes when a new file takes the old one's place.
  const auto inode = [](const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_ino;
  };
  const std::string large = "[\"" + std::string(3 << 20, 'x') + "\"]";
  writeFile(paths.state(), large);
  paths.loadState(kNow);
  const auto written = inode(paths.backup());
  EXPECT_EQ(paths.loadState(kNow + 1).state, large);
  EXPECT_EQ(inode(paths.backup()), written) << "not written again";

  // The first text differs from the backup only at its very end, where it is one byte longer, so a
  // comparison of the beginnings would miss it. The second is much shorter and must leave no tail
  // of the old one.
  for (const std::string& changed :
       {large.substr(0, large.size() - 2) + "y\"]", std::string("[]")}) {
    writeFile(paths.state(), changed);
    EXPECT_EQ(paths.loadState(kNow + 2).state, changed);
    EXPECT_EQ(contentOf(paths.backup()), changed);
  }
}

// writeState gives a value that tests false on success, the opposite of writeFileAtomically. The
// second text is shorter than the first, so overwriting in place without cutting the file would
// show.
TEST_F(PathsState, WritingReplacesTheDocumentWhole) {
  EXPECT_FALSE(paths.writeState("{\"n\": 1}"));
  EXPECT_FALSE(paths.writeState("[2]"));
  EXPECT_EQ(contentOf(paths.state()), "[2]");
  EXPECT_EQ(mode(paths.state()), 0600u);
  EXPECT_EQ(namesIn(paths.data()), (std::vector<std::string>{"images", "state.json"}));
}

// ---- the log ----

TEST_F(PathsState, LogLinesCarryStampVersionAndTheMessageUnchanged) {
  paths.appendLog("page failed: gone", kNow);
  // A time of 0.999 still belongs to second 0. The line break inside the message is kept, so one
  // entry may cover several lines of the file.
  paths.appendLog("two\nlines", 0.999);
  EXPECT_EQ(contentOf(paths.log()), "2027-01-15T08:00:00Z " QUILLMAR_VERSION
                                    " page failed: gone\n"
                                    "1970-01-01T00:00:00Z " QUILLMAR_VERSION " two\nlines\n");
  EXPECT_EQ(mode(paths.log()), 0600u);
}

// The size is checked before the new line is added. A log of exactly 256000 bytes still grows past
// the limit, and one of 256001 bytes is replaced by the new line alone.
TEST_F(PathsState, TheLogStartsAgainOnlyPastItsLimit) {
  const std::string line = "2027-01-15T08:00:00Z " QUILLMAR_VERSION " next\n";
  writeFile(paths.log(), std::string(256000, 'x'));
  paths.appendLog("next", kNow);
  EXPECT_EQ(contentOf(paths.log()), std::string(256000, 'x') + line);

  writeFile(paths.log(), std::string(256001, 'x'));
  paths.appendLog("next", kNow);
  EXPECT_EQ(contentOf(paths.log()), line);
}

// ---- file helpers ----

TEST(Files, AFailedAtomicWriteLeavesNothingBehind) {
  TempFolder folder;
  writeFile(folder.path() / "taken" / "inside", "x");  // a non-empty folder cannot be replaced
  EXPECT_FALSE(writeFileAtomically(folder.path() / "taken", "bytes"));
  // The parent folder is not created on the way, so the write fails.
  EXPECT_FALSE(writeFileAtomically(folder.path() / "missing" / "file", "bytes"));
  EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"taken"});
  // A folder can exist and still have no content to read, so it gives the same empty result as a
  // missing path.
  EXPECT_EQ(readWholeFile(folder.path() / "taken"), std::nullopt);
  EXPECT_EQ(readWholeFile(folder.path() / "missing"), std::nullopt);
}

// A plain name is a single path component. Only the exact names "." and ".." are refused for their
// dots, so "..png" passes. The last case gives its length explicitly, because the literal would
// otherwise end at the zero byte and become the plain name "a".
TEST(Files, PlainFileNames) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"0f8fad5b-d9cb-469f-a165-70867728950e.png", true},
      {"Board.quillmar", true},
      {"..png", true},
      {"", false},
      {".", false},
      {"..", false},
      {"a/b", false},
      {"/etc/passwd", false},
      {"../state.json", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& [name, plain] : cases) EXPECT_EQ(isPlainFileName(name), plain) << name;
}

}  // namespace
}  // namespace quillmar
