// Operations not written yet. Each engineer moves a definition out of this file into its
// subsystem's source when implementing it; the file is deleted once empty.
#include "core/app/app.h"
#include "core/selfcheck/self_test.h"

namespace quillmar {

// storage, launch, bridge channel, watcher
Paths::Paths(std::filesystem::path data, std::filesystem::path web) : data_(std::move(data)), web_(std::move(web)) {}
Paths Paths::forProcess(Application&) { return Paths("/nonexistent", "/nonexistent"); }
void Paths::make() const {}
StateTexts Paths::loadState(double) const { return {}; }
void Paths::appendLog(const std::string&, double) const {}
void Paths::writeState(const std::string&) const {}
void App::applicationDidFinishLaunching() {}
void App::quitApp() {}
void App::emit(const Json&) {}
void App::poll() {}
std::string App::frontApp() { return {}; }

// image store, writer, dispatcher, hot keys, menu
const std::vector<Shortcut> kShortcuts;
HotKeys::HotKeys(HotKeyService& service, RunLoop& loop) : service_(service), loop_(loop) {}
bool HotKeys::set(std::uint32_t, const std::string&) { return false; }
bool HotKeys::isOn(std::uint32_t) const { return false; }
std::string HotKeys::label(const Shortcut&) const { return {}; }
void HotKeys::install() {}
void App::scriptMessage(const Json&) {}
std::optional<Json> App::saveImageFromPasteboard() { return std::nullopt; }
std::optional<Json> App::saveImage(const Bytes&) { return std::nullopt; }
bool App::writeClipboard(const Json&) { return false; }
void App::copyClip(const Json&) {}
void App::pasteClip(const Json&) {}
void App::whenOtherAppInFront(int, std::function<void()>) {}
bool App::pasteKeystroke() { return false; }
std::vector<std::string> App::runningApps() { return {}; }
void App::buildStatusItem() {}
Icon App::menuIcon() { return {}; }
void App::rebuildMenu() {}
std::string App::L(const std::string&, const std::string& fallback) const { return fallback; }
void App::menuAction(MenuAction, int) {}

// panel host and drags
void App::buildPanel() {}
void App::loadPage() {}
void App::pageFailed(const std::string&) {}
bool App::allowNavigation(const NavigationAction&) { return false; }
void App::navigationFailed(const std::string&) {}
void App::contentProcessTerminated() {}
void App::show(const std::string&, const std::optional<std::string>&) {}
void App::toggle(const std::string&) {}
void App::placePanel() {}
void App::hide() {}
void App::panelDidResize() {}
void App::panelDidResignKey() {}
void App::dragImage(const std::string&) {}
void App::dragWindow() {}

// boards, screenshots, recognition, login, permission
void App::exportBoard(const Json&) {}
void App::pickBoardFile() {}
void App::importBoard(const std::string&) {}
void App::openFiles(const std::vector<std::string>&) {}
void App::syncShots(bool) {}
void App::shotsChanged() {}
void App::recognize(const std::string&, std::int64_t, bool) {}
std::string App::ocr(TextRecognizer&, const Bitmap&) { return {}; }
bool App::arabicRecognitionAvailable() { return false; }
void App::setLogin(bool) {}
void App::askPermission() {}

// self-check
SelfTest::SelfTest(App& app) : app_(app) {}
void SelfTest::pageReady() {}
void SelfTest::saved(const std::string&) {}
void SelfTest::menuBuilt(const Json&) {}
void SelfTest::result(const Json&) {}
void SelfTest::run() {}
void SelfTest::finish(const Json&) {}

}  // namespace quillmar
