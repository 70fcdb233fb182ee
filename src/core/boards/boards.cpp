// Board files: export embeds the bytes of every stored image a clip names; import stores them
// again, as PNG, under new names, and stores all of a board's pictures or none. Both go through
// the file dialogs shown on the panel.
#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "core/app/app.h"
#include "core/bridge/channel.h"
#include "core/bridge/values.h"
#include "core/clipboard/image_limits.h"
#include "core/storage/files.h"

namespace quillmar {

namespace {

constexpr const char* kDefaultBoardName = "Board.quillmar";
// Larger files are refused from their size alone, without being read; export never writes one.
constexpr std::uintmax_t kBoardSizeLimit = 400'000'000;
// Deeper nesting is refused: writing such a value out again would exhaust the stack.
constexpr int kBoardDepthLimit = 512;

std::string_view asText(const Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Standard Base64 with padding and no line breaks.
std::string encodeBase64(std::string_view bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();  // the terminating NUL
  return text;
}

// Strict decoding: any character outside the alphabet (line breaks included), wrong padding or
// stray bits make the whole text unusable.
std::optional<Bytes> decodeBase64(std::string_view text) {
  Bytes bytes(text.size() / 4 * 3 + 1);
  std::size_t length = 0;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

// The board's "clips", made an array of objects: the board's own when every element is an
// object, otherwise an empty one.
Json& clipsOf(Json& board) {
  Json& clips = board["clips"];
  const bool usable = clips.is_array() && std::ranges::all_of(clips, &Json::is_object);
  if (!usable) clips = Json::array();
  return clips;
}

// The clip's image record, when it has one.
Json* imageOf(Json& clip) {
  auto image = clip.find("img");
  return image != clip.end() && image->is_object() ? &*image : nullptr;
}

// Adds the Base64 bytes of the stored file the clip's image names; unreadable files add nothing.
void embedImage(Json& clip, const std::filesystem::path& images) {
  Json* image = imageOf(clip);
  if (!image) return;
  const auto name = stringAt(*image, "f");
  if (!name || !isPlainFileName(*name)) return;
  if (auto bytes = readWholeFile(images / *name)) {
    (*image)["data"] = encodeBase64(*bytes);
  }
}

// The picture a clip's image record carries, as PNG, when its bytes are a picture; one taking too
// long to decode adds its line to `slow`.
std::optional<PNGPicture> embeddedPicture(const Json& image, ImageCodec& codec,
                                          std::vector<std::string>& slow) {
  const Json* data = valueAt(image, "data");
  if (!data || !data->is_string()) return std::nullopt;
  const auto bytes = decodeBase64(data->get_ref<const std::string&>());
  if (!bytes) return std::nullopt;
  const auto format = formatOfBytes(codec, *bytes);
  if (!format) return std::nullopt;
  auto decoded = pictureAsPNG(codec, *bytes, *format);
  if (decoded.timedOut) slow.push_back(slowPictureMessage(codec, *bytes, *format));
  return std::move(decoded.value);
}

// The picture files one import has written: removed again unless the import completes.
class ImportedPictures {
 public:
  explicit ImportedPictures(std::filesystem::path images) : images_(std::move(images)) {}
  ImportedPictures(const ImportedPictures&) = delete;
  ImportedPictures& operator=(const ImportedPictures&) = delete;
  ~ImportedPictures() {
    std::error_code ignored;  // a file that is gone already is fine
    for (const auto& file : written_) std::filesystem::remove(file, ignored);
  }

  // Writes a new picture file and returns its name, or the error that stopped the write.
  std::variant<std::string, std::error_code> store(const Bytes& png) {
    const std::string name = newImageName();
    if (auto error = tryWriteFileAtomically(images_ / name, asText(png))) return error;
    written_.push_back(images_ / name);
    return name;
  }
  void keep() { written_.clear(); }

 private:
  std::filesystem::path images_;
  std::vector<std::filesystem::path> written_;
};

// Stores the clip's embedded picture under a new name, or drops an image that cannot be restored.
// A picture that cannot be written is an error for the whole board.
std::error_code restoreImage(Json& clip, ImportedPictures& pictures, ImageCodec& codec,
                             std::vector<std::string>& slow) {
  Json* image = imageOf(clip);
  if (!image) return {};
  const auto picture = embeddedPicture(*image, codec, slow);
  if (!picture) {
    clip["img"] = nullptr;
    return {};
  }
  auto stored = pictures.store(picture->bytes);
  if (auto* error = std::get_if<std::error_code>(&stored)) return *error;
  (*image)["f"] = std::get<std::string>(stored);
  // The size the picture has, whatever the file claimed.
  (*image)["w"] = picture->width;
  (*image)["h"] = picture->height;
  image->erase("data");
  return {};
}

// Every picture of the board stored, or none (the error says why); pictures dropped for taking
// too long to decode are told in `slow`.
std::error_code restoreImages(Json& board, const std::filesystem::path& images, ImageCodec& codec,
                              std::vector<std::string>& slow) {
  ImportedPictures pictures(images);
  for (Json& clip : clipsOf(board)) {
    if (auto error = restoreImage(clip, pictures, codec, slow)) return error;
  }
  pictures.keep();
  return {};
}

// JSON text whose top level is an object, nested no deeper than the limit.
std::optional<Json> parseBoard(std::istream& text) {
  bool tooDeep = false;
  Json board = Json::parse(
      text,
      [&tooDeep](int depth, Json::parse_event_t, Json&) {
        if (depth > kBoardDepthLimit) tooDeep = true;
        return !tooDeep;  // keep nothing once the limit is passed
      },
      false);
  if (tooDeep || !board.is_object()) return std::nullopt;
  return board;
}

std::optional<Json> readBoard(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error || size >= kBoardSizeLimit) return std::nullopt;
  // Parsed straight from the file, so the text is never held in memory beside its values.
  std::ifstream text(path, std::ios::binary);
  if (!text) return std::nullopt;
  return parseBoard(text);
}

// The page's notice that an export was refused or failed.
Json boardNotSaved(const char* reason) { return {{"type", "boardNotSaved"}, {"reason", reason}}; }

// The board as a file's text, or the refusal to send instead: text that is not UTF-8 has no JSON
// form, and a file of the size limit or more could never be imported again.
std::variant<std::string, Json> boardFileText(const Json& board) {
  std::string text;
  try {
    text = board.dump();
  } catch (const Json::exception&) {
    return boardNotSaved("failed");
  }
  if (text.size() >= kBoardSizeLimit) return boardNotSaved("tooLarge");
  return text;
}

}  // namespace

void App::exportBoard(const Json& command) {
  const Json* data = valueAt(command, "data");
  if (!data || !data->is_object()) return;
  // Reading the images and writing the text run off the main loop; ~App stops the queue and
  // waits for the job, so `this` outlives it.
  const std::string name = stringAt(command, "file").value_or(kDefaultBoardName);
  work.add([this, board = *data, name]() mutable -> WorkQueue::Then {
    for (Json& clip : clipsOf(board)) embedImage(clip, paths.images());
    auto text = std::make_shared<std::variant<std::string, Json>>(boardFileText(board));
    return weakly([text, name](App& app) { app.askWhereToSaveBoard(std::move(*text), name); });
  });
}

void App::askWhereToSaveBoard(std::variant<std::string, Json> text, const std::string& name) {
  if (auto* refusal = std::get_if<Json>(&text)) {
    channel.emit(*refusal);
    return;
  }
  busy = true;
  platform.filePanels().showSaveDialog(
      name, {kBoardFileType},
      [weak = weak_from_this(), text = std::make_shared<std::string>(std::get<std::string>(
                                    std::move(text)))](std::optional<std::string> path) {
        auto app = weak.lock();
        if (!app) return;
        app->busy = false;
        if (!path) return;
        app->work.add([&self = *app, text, path = *path]() -> WorkQueue::Then {
          const std::error_code error = tryWriteFileAtomically(path, *text);
          return self.weakly([error](App& app) { app.boardWritten(error); });
        });
      });
}

void App::boardWritten(std::error_code error) {
  if (!error) {
    channel.emit({{"type", "boardSaved"}});
    return;
  }
  Json failed = boardNotSaved("failed");
  failed["error"] = error.message();
  channel.emit(failed);
}

void App::pickBoardFile() {
  busy = true;
  platform.filePanels().showOpenDialog({kBoardFileType, kJSONFileType},
                                       [weak = weak_from_this()](std::optional<std::string> path) {
                                         auto app = weak.lock();
                                         if (!app) return;
                                         app->busy = false;
                                         if (path) app->importBoard(*path);
                                       });
}

void App::importBoard(const std::string& path) {
  // Reading, decoding and storing the pictures and writing the message run off the main loop;
  // ~App stops the queue and waits for the job, so `this` outlives it.
  work.add([this, path]() -> WorkQueue::Then {
    auto board = readBoard(path);
    if (!board)
      return weakly([](App& app) { app.channel.emit({{"type", "board"}, {"data", nullptr}}); });
    std::vector<std::string> slow;
    const std::error_code error = restoreImages(*board, paths.images(), platform.codec(), slow);
    auto logSlow = [slow](App& app) {
      for (const auto& line : slow) app.log(line);
    };
    if (error) {
      return weakly([error, logSlow](App& app) {
        logSlow(app);
        app.log("board not imported: " + error.message());
        app.channel.emit({{"type", "board"}, {"data", nullptr}});
      });
    }
    auto message = std::make_shared<Json>(Json{{"type", "board"}, {"data", std::move(*board)}});
    auto delivery = std::make_shared<Delivery>(deliveryScript(*message));
    return weakly([message, delivery, logSlow](App& app) {
      logSlow(app);
      app.panel.show("menu", "home");
      app.channel.emit(*message, delivery.get());
    });
  });
}

void App::openFiles(const std::vector<std::string>& paths) {
  if (channel.ready()) {
    // A later launch handing files over gets its answer first; the import follows.
    platform.loop().post(weakly([paths](App& app) {
      for (const auto& path : paths) app.importBoard(path);
    }));
  } else {
    openOnReady.insert(openOnReady.end(), paths.begin(), paths.end());
  }
}

}  // namespace quillmar
