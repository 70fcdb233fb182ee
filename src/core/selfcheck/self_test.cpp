// The self-check run: its steps on the run loop, the probes of the native side and the result
// file it writes before the process ends.
#include "core/selfcheck/self_test.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string_view>
#include <vector>

#include "core/app/app.h"
#include "core/bridge/document_parts.h"
#include "core/shots/text_recognition.h"
#include "core/storage/files.h"

namespace quillmar {

namespace {

// The steps form a chain rather than a loop. The page being ready arms run() after 0.5 s, run()
// arms inspect() 1.2 s later, the page's report starts the language switch, and its answer arms
// finalChecks() after 0.8 s. The 40 s limit counts from launched() and ends a run whose page never
// answers.
constexpr double kTimeLimit = 40;
constexpr double kRunDelay = 0.5;
constexpr double kInspectDelay = 1.2;
constexpr double kFinalDelay = 0.8;

constexpr const char* kDefaultOut = "/tmp/quillmar-selftest.json";
constexpr const char* kSampleAddress = "https://example.org/quillmar/self-check";
constexpr std::string_view kSampleScheme = "https://";
constexpr const char* kTestText = "Hello Quillmar 2026";
// Cut off inside a string, so it cannot parse as JSON.
constexpr const char* kHalfWrittenState = R"({"clips":[{"t":"half)";
// dataFolderIsScratch() also compares a leftover backup with this text, so after a change here a
// folder still holding the old text is refused.
constexpr const char* kBackupState = R"({"clips":[{"id":1,"t":"kept"}]})";
constexpr const char* kDamagedPrefix = "state.damaged-";
constexpr const char* kLogProbe = "self-test log line";
// The start of the fifth sample, spaces included; finalChecks() requires that the last save lacks
// it.
constexpr const char* kPrivateCard = "4111 1111";
constexpr const char* kArabicAnswer = "rtl|الرئيسية";
// The copy of the state document as a run last left it; its presence marks a scratch folder.
constexpr const char* kOwnStateMarker = ".selftest";

struct Sample {
  int at;
  const char* text;
  const char* source;
};

// allPass() expects exactly 5 cards, one for each entry, so adding or removing a sample means
// changing that number too.
constexpr Sample kSamples[] = {
    {1, kSampleAddress, "Safari"},        {2, "#1565C0", "Figma"},
    {3, "+971 2 444 0000", "Contacts"},   {4, "مرحبا بكم في Quillmar", "Notes"},
    {5, "4111 1111 1111 1111", "Safari"},
};

// The page's own functions for the check: its report comes back as a "selftest" command, the
// language switch as the script's value.
constexpr const char* kReportScript = "window.QM && window.QM.selfCheck.report()";
constexpr const char* kLanguageSwitchScript =
    "window.QM && window.QM.selfCheck.switchToLastLanguage()";

// Page report key -> result key.
constexpr std::pair<const char*, const char*> kReportKeys[] = {
    {"cards", "cards"},       {"kinds", "kinds"},
    {"acts", "acts"},         {"privateBlur", "privateBlurred"},
    {"fontOK", "fontLoaded"},
};

// Each key must be present and a real boolean true. Results such as "ocrText" are written to the
// file without being judged.
constexpr const char* kMustBeTrue[] = {
    "ocrEnglish", "privateBlurred", "savedHasClips", "savedSkipsPrivate",
    "fontLoaded", "savedRepair",    "ownLog"};

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// The type is tested before get<bool>(), which would throw on another type; a 1 or "true" from the
// page therefore counts as a failure.
bool isTrue(const Json& all, const char* key) {
  return all.contains(key) && all[key].is_boolean() && all[key].get<bool>();
}

bool allPass(const Json& all) {
  for (const char* key : kMustBeTrue) {
    if (!isTrue(all, key)) return false;
  }
  // A missing key becomes a null value, which fails the type tests below instead of throwing. A
  // run that times out before finalChecks() has no "menuItems" and so cannot pass.
  const Json cards = all.value("cards", Json());
  const Json menuItems = all.value("menuItems", Json());
  const Json arabic = all.value("arabic", Json());
  return cards.is_number_integer() && cards.get<long>() == 5 && menuItems.is_number_integer() &&
         menuItems.get<long>() >= 4 && arabic.is_string() &&
         arabic.get<std::string>().starts_with(kArabicAnswer);
}

// A folder that cannot be opened counts as 0, and an error on the way ends the count early.
std::size_t countDamagedCopies(const std::filesystem::path& folder) {
  std::error_code error;
  std::size_t count = 0;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().filename().string().starts_with(kDamagedPrefix)) ++count;
  }
  return count;
}

// A file whose existence cannot be determined is not taken as absent. Without an expected text
// only absence passes; an unreadable file never equals one.
bool absentOrEqual(const std::filesystem::path& file, const std::optional<std::string>& expected) {
  std::error_code error;
  if (!std::filesystem::exists(file, error) && !error) return true;
  return expected && readWholeFile(file) == expected;
}

}  // namespace

SelfTest::SelfTest(App& app, const std::optional<std::string>& resultPath)
    : app_(app), out_(resultPath.value_or(kDefaultOut)) {}

void SelfTest::attachIfAsked(App& app, const CommandLine& launch) {
  if (launch.selfTest) app.observer = std::make_unique<SelfTest>(app, launch.selfTestResult);
}

void SelfTest::launched() {
  if (!dataFolderIsScratch()) {
    std::cerr << "quillmar: the self-check replaces the state document, and the data folder "
              << app_.paths.data() << " holds a history that a self-check did not leave there.\n"
              << "Run it on an empty folder instead, for example:\n"
              << "  QUILLMAR_DATA=$(mktemp -d) quillmar --selftest " << out_ << "\n";
    app_.platform.application().exit(1);
    return;
  }
  // Must follow the scratch test: marking first would make any history match its own marker.
  markStateAsOwn();
  later(kTimeLimit, &SelfTest::timeUp);
}

// A new folder passes because neither file exists. A state document without a marker fails, as
// does one changed since the marker was written.
bool SelfTest::dataFolderIsScratch() const {
  const Paths& paths = app_.paths;
  return absentOrEqual(paths.state(), readWholeFile(paths.data() / kOwnStateMarker)) &&
         absentOrEqual(paths.backup(), std::string(kBackupState));
}

void SelfTest::markStateAsOwn() const {
  writeFileAtomically(app_.paths.data() / kOwnStateMarker,
                      readWholeFile(app_.paths.state()).value_or(""));
}

void SelfTest::later(double seconds, void (SelfTest::*step)()) {
  // The app owns this object through its observer, so the pointer is compared before it is used; a
  // step armed by an observer since replaced is dropped.
  app_.platform.loop().after(seconds, app_.weakly([this, step](App& app) {
    if (app.observer.get() == this) (this->*step)();
  }));
}

void SelfTest::pageReady() { later(kRunDelay, &SelfTest::run); }

// Only the latest save is kept for finalChecks(), and the marker follows each save so that it
// keeps matching the state document.
void SelfTest::saved(const std::vector<std::string>& parts) {
  lastSave_ = joinedParts(parts);
  markStateAsOwn();
}

void SelfTest::menuBuilt(const Json& menu) {
  const auto items = menu.find("items");
  // -1 stands for a menu without an item list and fails the minimum of 4.
  menuCount_ = items != menu.end() && items->is_array() ? static_cast<long>(items->size()) : -1;
}

void SelfTest::run() {
  for (const Sample& sample : kSamples) {
    app_.channel.emit(
        {{"type", "clip"}, {"t", sample.text}, {"src", sample.source}, {"at", sample.at}});
  }
  Platform& platform = app_.platform;
  // Drawing the text here gives the recognizer a known input without needing an image file.
  const auto bitmap = platform.drawing().drawText({640, 200, kTestText, 48, {30, 80}});
  const std::string recognized =
      bitmap ? TextRecognition::read(platform.recognizer(), *bitmap) : "";
  results_["ocrEnglish"] = contains(recognized, kTestText);
  results_["savedRepair"] = repairTest();
  results_["ownLog"] = logTest();
  results_["ocrText"] = recognized;
  later(kInspectDelay, &SelfTest::inspect);
}

// Plants a broken state beside a good backup and loads them. It passes when the state comes back
// empty, the backup keeps its clip and the folder holds exactly one damaged copy.
bool SelfTest::repairTest() {
  const Paths& paths = app_.paths;
  writeFileAtomically(paths.state(), kHalfWrittenState);
  writeFileAtomically(paths.backup(), kBackupState);
  const StateTexts texts = paths.loadState(app_.platform.loop().now());
  // Comes after the load, so the marker records what loading left on disk, not the planted text.
  markStateAsOwn();
  return texts.state.empty() && contains(texts.backup, "kept") &&
         countDamagedCopies(paths.data()) == 1;
}

// The line is read back at once, so it must have reached the file by the time log() returns.
bool SelfTest::logTest() {
  app_.log(kLogProbe);
  return contains(readWholeFile(app_.paths.log()).value_or(""), kLogProbe);
}

void SelfTest::inspect() {
  if (auto* web = app_.panel.webView()) web->evaluate(kReportScript);
}

void SelfTest::pageReported(const Json& report) {
  for (const auto& [from, to] : kReportKeys) {
    if (report.contains(from)) {
      results_[to] = report[from];
    } else {
      // A key missing from this report must not keep a value from an earlier one.
      results_.erase(to);
    }
  }
  WebView* web = app_.panel.webView();
  if (!web) return;
  // Asked only after the report is copied, so the report describes the page before the switch.
  web->evaluate(kLanguageSwitchScript,
                [this, weak = app_.weak_from_this()](std::optional<Json> answer) {
                  auto app = weak.lock();
                  if (app && app->observer.get() == this) languageAnswered(answer);
                });
}

// An absent or non-string answer still goes on to the final checks, so the run ends without
// waiting for the time limit.
void SelfTest::languageAnswered(const std::optional<Json>& answer) {
  results_["arabic"] = answer && answer->is_string() ? answer->get<std::string>() : "";
  later(kFinalDelay, &SelfTest::finalChecks);
}

void SelfTest::finalChecks() {
  // Dropping the 8 characters of the scheme leaves "example.org/quillmar/self-check", which is
  // found whether or not the save keeps the scheme.
  const auto hostAndPath = std::string_view(kSampleAddress).substr(kSampleScheme.size());
  results_["savedHasClips"] = contains(lastSave_, hostAndPath);
  results_["savedSkipsPrivate"] = !contains(lastSave_, kPrivateCard);
  results_["menuItems"] = menuCount_;
  finish(Json::object());
}

void SelfTest::timeUp() { finish({{"timeout", true}}); }

void SelfTest::finish(const Json& extra) {
  Json all = results_;
  // Merged before the verdict, so the extra entries are judged and written with the rest.
  all.update(extra);
  const bool pass = allPass(all);
  all["ALL_PASS"] = pass;
  // Invalid UTF-8 from the recognizer must not cost the whole result file.
  std::ofstream(out_, std::ios::binary | std::ios::trunc)
      << all.dump(2, ' ', false, Json::error_handler_t::replace);
  // The temporary stream above closed at the end of its statement, so the result is written out
  // before the exit is requested.
  app_.platform.application().exit(pass ? 0 : 1);
}

}  // namespace quillmar
