// quillmar-recognizer: the program's text recognition in a process of its own. Reads one request
// (a header line, then the picture's RGBA bytes) from standard input, writes the text lines to
// standard output and ends. The program kills it when the recognition is stopped or runs out of
// time, wherever the engine is.
#include <sys/prctl.h>

#include <csignal>
#include <iostream>
#include <string>

#include "gtk/imaging/tesseract_engine.h"

int main() {
  namespace engine = quillmar::gtk::tesseract_engine;
  // Ends with the thread that started it, so that a program killed outright leaves no engine
  // behind; that thread waits for this process to the end of the recognition.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  std::ios::sync_with_stdio(false);
  std::string header;
  if (!std::getline(std::cin, header)) return 2;
  const auto request = engine::parseRequestHeader(header);
  if (!request) return 2;
  quillmar::Bitmap image{request->width, request->height, {}};
  image.rgba.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) *
                    4);
  std::cin.read(reinterpret_cast<char*>(image.rgba.data()),
                static_cast<std::streamsize>(image.rgba.size()));
  if (static_cast<std::size_t>(std::cin.gcount()) != image.rgba.size()) return 2;
  const std::string reply =
      engine::encodeReply(engine::recognize(image, request->models, request->languageCorrection));
  std::cout.write(reply.data(), static_cast<std::streamsize>(reply.size()));
  std::cout.flush();
  return std::cout ? 0 : 1;
}
