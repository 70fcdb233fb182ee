// Serving the private "quillmar" scheme: the page's files and the stored images, each from its
// own folder and never from outside it.
#include "core/panel/scheme_handler.h"

#include "core/storage/files.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

namespace quillmar {

namespace fs = std::filesystem;

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Every "%XX" becomes its byte; none when an escape is incomplete or not hexadecimal.
std::optional<std::string> removingPercentEncoding(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hexDigit(text[i + 1]);
    const int low = hexDigit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return decoded;
}

// "." and ".." resolved, without a trailing "/", so that root + "/" is a true prefix test.
std::string standardized(const fs::path& path) {
  std::string normal = path.lexically_normal().native();
  if (normal.size() > 1 && normal.ends_with('/')) normal.pop_back();
  return normal;
}

bool liesInside(const std::string& file, const std::string& root) {
  return file.starts_with(root + "/");
}

// The file as the file system resolves it, if that is still inside the root: the images folder
// is writable by the user, so a symbolic link there must not lead the page anywhere else.
std::optional<fs::path> resolvedInside(const std::string& file, const fs::path& root) {
  std::error_code error;
  const fs::path realRoot = fs::weakly_canonical(root, error);
  if (error) return std::nullopt;
  const fs::path realFile = fs::canonical(file, error);
  if (error || !liesInside(realFile.native(), standardized(realRoot))) return std::nullopt;
  return realFile;
}

std::string contentType(const fs::path& file) {
  std::string extension = file.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  std::ranges::transform(extension, extension.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto& table = SchemeHandler::types();
  const auto found = table.find(extension);
  return found == table.end() ? "application/octet-stream" : found->second;
}

SchemeResponse failure() { return SchemeResponse{}; }

// The size "/row/<name>" and "/preview/<name>" ask for.
std::optional<PixelSize> sizedRequest(std::string_view path) {
  if (path.starts_with("/row/")) return Renditions::kRow;
  if (path.starts_with("/preview/")) return Renditions::kPreview;
  return std::nullopt;
}

SchemeResponse whole(std::string type, Bytes bytes) {
  SchemeResponse response;
  response.ok = true;
  response.headers = {{"Content-Type", std::move(type)},
                      {"Content-Length", std::to_string(bytes.size())},
                      {"Cache-Control", "no-store"}};
  response.body = std::move(bytes);
  return response;
}

}  // namespace

SchemeHandler::SchemeHandler(const Paths& paths, PageDocuments& documents, Renditions& renditions)
    : images_(paths.images()),
      web_(paths.web()),
      documents_(&documents),
      renditions_(&renditions) {}

const std::map<std::string, std::string>& SchemeHandler::types() {
  static const std::map<std::string, std::string> table{
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"otf", "font/otf"},
      {"ttf", "font/ttf"},
      {"woff2", "font/woff2"},
      {"png", "image/png"},
      {"svg", "image/svg+xml"},
      {"json", "application/json"},
  };
  return table;
}

// A picture fitted within `box`: the copy kept from before, or an answer given once it is made.
SchemeResponse SchemeHandler::sized(const std::string& name, PixelSize box) const {
  if (!isPlainFileName(name) || !resolvedInside(standardized(images_ / name), images_)) {
    return failure();
  }
  if (auto png = renditions_->kept(name, box)) return whole("image/png", std::move(*png));
  SchemeResponse response;
  response.later = [renditions = renditions_, name, box](SchemeResponder respond) {
    renditions->make(name, box, [respond = std::move(respond)](std::optional<Bytes> png) {
      respond(png ? whole("image/png", std::move(*png)) : failure());
    });
  };
  return response;
}

SchemeResponse SchemeHandler::operator()(const SchemeRequest& request) const {
  if (request.host == "doc") {
    auto text =
        documents_->take(std::string_view(request.path).substr(request.path.empty() ? 0 : 1));
    if (!text) return failure();
    auto response = whole("application/json; charset=utf-8", std::move(*text));
    response.headers.emplace_back("Access-Control-Allow-Origin", "quillmar://app");
    return response;
  }
  const fs::path& root = request.host == "img" ? images_ : web_;
  std::string path = removingPercentEncoding(request.path).value_or(request.path);
  // A NUL would cut the name short at the system call, after the checks below have passed.
  if (path.find('\0') != std::string::npos) return failure();
  if (path.empty() || path == "/") path = "/index.html";

  if (request.host == "img") {
    if (const auto box = sizedRequest(path)) return sized(path.substr(path.find('/', 1) + 1), *box);
  }
  const std::string rootPath = standardized(root);
  const std::string file = standardized(rootPath + "/" + path.substr(1));
  if (!liesInside(file, rootPath)) return failure();

  const auto real = resolvedInside(file, root);
  if (!real) return failure();
  auto bytes = readWholeFileBytes(*real);
  if (!bytes) return failure();
  return whole(contentType(file), std::move(*bytes));
}

}  // namespace quillmar
