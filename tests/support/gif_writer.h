// Writes GIF files for tests, which GdkPixbuf reads but cannot write: an animation whose frames
// each fill the whole picture with one colour of a four-colour palette.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace quillmar::testing {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
};

namespace gif {

// Codes of three bits, least significant bit first, the way GIF packs them.
class CodeWriter {
 public:
  void put(unsigned code) {
    for (int bit = 0; bit < 3; ++bit, ++bits_) {
      if (bits_ % 8 == 0) bytes_.push_back(0);
      bytes_.back() |= std::uint8_t(((code >> bit) & 1u) << (bits_ % 8));
    }
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  unsigned bits_ = 0;
};

inline void append16(std::vector<std::uint8_t>& out, int value) {
  out.push_back(std::uint8_t(value & 0xff));
  out.push_back(std::uint8_t((value >> 8) & 0xff));
}

// One frame's pixels, all of colour `index`. A clear code before every two pixels keeps the
// decoder's table, and so the code width, from growing: no compression, no table to mirror.
inline void appendFrame(std::vector<std::uint8_t>& out, int width, int height, int index) {
  constexpr unsigned kClear = 4, kEnd = 5;
  out.insert(out.end(), {0x21, 0xf9, 4, 0, 10, 0, 0, 0});  // 0.1 s per frame
  out.push_back(0x2c);
  append16(out, 0);
  append16(out, 0);
  append16(out, width);
  append16(out, height);
  out.push_back(0);  // no colour table of its own, not interlaced
  out.push_back(2);  // the smallest code size
  CodeWriter codes;
  for (long pixel = 0; pixel < long(width) * height; ++pixel) {
    if (pixel % 2 == 0) codes.put(kClear);
    codes.put(unsigned(index));
  }
  codes.put(kEnd);
  const auto& data = codes.bytes();
  for (std::size_t at = 0; at < data.size(); at += 255) {
    const std::size_t length = std::min<std::size_t>(255, data.size() - at);
    out.push_back(std::uint8_t(length));
    out.insert(out.end(), data.begin() + long(at), data.begin() + long(at + length));
  }
  out.push_back(0);
}

}  // namespace gif

// A looping GIF of `width` × `height` whose frame i is filled with palette[frames[i]].
inline std::vector<std::uint8_t> gifBytes(int width, int height, const std::array<Rgb, 4>& palette,
                                          const std::vector<int>& frames) {
  std::vector<std::uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  gif::append16(out, width);
  gif::append16(out, height);
  out.insert(out.end(), {0x81, 0, 0});  // a global table of four colours
  for (const Rgb& colour : palette) out.insert(out.end(), {colour.r, colour.g, colour.b});
  out.insert(out.end(), {0x21, 0xff, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3,
                         1, 0, 0, 0});
  for (int index : frames) gif::appendFrame(out, width, height, index);
  out.push_back(0x3b);
  return out;
}

}  // namespace quillmar::testing
