// The system clipboard. Reads come from a snapshot the backend keeps current, so none of these
// calls blocks. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/image_codec.h"
#include "platform/types.h"

namespace quillmar {

// Type names used across the seam; a backend maps them to its own targets.
inline constexpr const char* kClipboardText = "text/plain";
inline constexpr const char* kClipboardPNG = "image/png";
inline constexpr const char* kClipboardTIFF = "image/tiff";
inline constexpr const char* kClipboardJPEG = "image/jpeg";
inline constexpr const char* kClipboardWebP = "image/webp";
inline constexpr const char* kClipboardGIF = "image/gif";
// The picture types read from other programs' copies, the first one offered only, in this order,
// with the format each holds.
struct ClipboardPictureType {
  const char* type;
  ImageFormat format;
};
inline constexpr ClipboardPictureType kClipboardPictures[] = {{kClipboardPNG, ImageFormat::PNG},
                                                              {kClipboardTIFF, ImageFormat::TIFF},
                                                              {kClipboardJPEG, ImageFormat::JPEG},
                                                              {kClipboardWebP, ImageFormat::WebP},
                                                              {kClipboardGIF, ImageFormat::GIF}};
// Marker types of a secret copy: the one the program writes, and the hint Linux password managers
// set (its value varies between senders; its presence alone marks a secret).
inline constexpr const char* kClipboardConcealed = "org.nspasteboard.ConcealedType";
inline constexpr const char* kClipboardPasswordHint = "x-kde-passwordManagerHint";

// Bytes read from the clipboard, shared by the clipboard service and its readers: a copy of a
// hundred megabytes is handed on, to a worker thread too, without being duplicated on the main
// thread.
using SharedBytes = std::shared_ptr<const Bytes>;

// Makes a representation's bytes when a reader first asks for them; nothing when it cannot.
using DataMaker = std::function<std::optional<Bytes>()>;

class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // Moves whenever any process, this one included, replaces the contents.
  virtual long changeCount() = 0;
  // Every type identifier on offer, marker types included, as raw names.
  virtual std::vector<std::string> types() = 0;
  // The bytes of one type; null when there are none. Text ("text/plain") is valid UTF-8.
  virtual SharedBytes data(const std::string& type) = 0;
  // A copy of the text, for callers that want a string of a short one.
  std::optional<std::string> text() {
    const SharedBytes bytes = data(kClipboardText);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
  }

  // Writing: clearContents() takes ownership with empty contents; the setters add
  // representations to the current contents.
  virtual void clearContents() = 0;
  virtual void setText(const std::string& text) = 0;
  virtual void setData(const std::string& type, const Bytes& data) = 0;
  // Writes one item carrying every given (type, bytes) representation.
  virtual void writeItem(const std::vector<std::pair<std::string, Bytes>>& representations) = 0;
  // Offers a representation whose bytes are made only if a reader asks for them (forms that are
  // costly to make and seldom wanted); made at most once, on the main thread.
  virtual void promiseData(const std::string& type, DataMaker make) = 0;

  // Called on the main thread each time another program's copy has been read whole (the count
  // has moved), so that it is looked at before the next one replaces it.
  virtual void onContentsReady(std::function<void()> ready) = 0;
  // True when the desktop tells the backend of every new copy, so that onContentsReady() is
  // called for each and nobody needs to poll changeCount(); false where copies are only found by
  // looking.
  virtual bool announcesChanges() const = 0;
  // Looks again at the clipboard in case the desktop's notice of a copy was lost, and restores
  // the notices if the desktop has withdrawn them; a copy found this way is read and announced
  // like any other.
  virtual void recheck() = 0;
};

}  // namespace quillmar
