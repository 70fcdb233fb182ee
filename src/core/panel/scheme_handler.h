// SchemeHandler: serves the private "quillmar" scheme. Host "img" reads the images folder ("row/"
// and "preview/" before a picture's name ask for its small copies, answered later when they are
// still to be made), host "doc" gives out the texts "init" left for the page to fetch, every other
// host reads the page folder; a request never reaches a file outside its folder.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "core/bridge/page_documents.h"
#include "core/panel/renditions.h"
#include "core/storage/paths.h"
#include "platform/web_view.h"

namespace quillmar {

class SchemeHandler {
 public:
  // `documents` and `renditions` outlive the handler.
  SchemeHandler(const Paths& paths, PageDocuments& documents, Renditions& renditions);

  // Answers one request with a whole file or held text, or fails it with -1100. Synchronous.
  SchemeResponse operator()(const SchemeRequest& request) const;

  // Content type by lower-case file extension; anything else is "application/octet-stream".
  static const std::map<std::string, std::string>& types();

 private:
  SchemeResponse sized(const std::string& name, PixelSize box) const;

  std::filesystem::path images_;
  std::filesystem::path web_;
  PageDocuments* documents_;
  Renditions* renditions_;
};

}  // namespace quillmar
