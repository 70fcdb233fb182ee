// The picture services on real libraries: GdkPixbuf decoding and encoding, cairo and pango
// drawing, and Tesseract reading what was drawn.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <tiffio.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stop_token>
#include <string>
#include <thread>
#include <tuple>

#include "gtk/imaging/cairo_drawing.h"
#include "gtk/imaging/gdk_pixbuf_image_codec.h"
#include "gtk/imaging/tesseract_text_recognizer.h"
#include "support/gif_writer.h"

namespace quillmar::gtk {
namespace {

// Checks the codec, the text drawing and the recognizer with round trips and with damaged or
// misleading input. Small builders make that input: raw pixels, a PNG with true checksums but no
// pixels, and TIFFs that pass through a temporary file. The codec tests compare the size read from
// the header with the decoded pixels, and watch the process's peak memory to show that a claimed
// size alone costs no allocation. Drawn text is the input of the recognizer tests, so a change in
// drawing can show up there too.
Bitmap sampleBitmap() {
  // 3 × 2: red, green, blue / half-transparent white, black, clear.
  return Bitmap{3, 2, {255, 0,   0,   255, 0, 255, 0, 255, 0, 0, 255, 255,
                       255, 255, 255, 128, 0, 0,   0, 255, 0, 0, 0,   0}};
}

// A picture filled with #336699 in a format GdkPixbuf writes ("jpeg", "webp").
Bytes savedBytes(const char* type, int width, int height) {
  // The pixbuf has no alpha channel, so the last byte of the RRGGBBAA fill colour is ignored; a
  // reader finds about 0x33, 0x66 and 0x99 in each pixel, give or take what a lossy format
  // changes.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, 0x336699ff);
  gchar* buffer = nullptr;
  gsize size = 0;
  // This function returns a value, so it can use EXPECT but not ASSERT. On failure the buffer
  // stays null with size 0, and the caller gets empty bytes.
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr));
  Bytes bytes(buffer, buffer + size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return bytes;
}

// The CRC-32 that PNG puts after each chunk, worked out bit by bit with no table. The register
// starts as all ones and is inverted at the end, so empty input gives 0.
std::uint32_t crc32(const std::uint8_t* data, std::size_t length) {
  std::uint32_t crc = 0xffffffffu;
  for (std::size_t i = 0; i < length; ++i) {
    crc ^= data[i];
    // The subtraction gives a mask: all ones when the low bit is set, zero when it is not. The
    // polynomial is thus mixed in just for a set bit, without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// PNG stores its numbers with the highest byte first: 7745 (0x1e41) is appended as 00 00 1e 41.
void appendBigEndian(Bytes& bytes, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The chunk comes in as its four-letter type followed by its data. The length field counts the
// data alone, hence the 4 taken off (IHDR has 17 bytes here and is written as 13), while the
// checksum covers type and data. A chunk shorter than its type would make the length wrap round.
void appendChunk(Bytes& png, Bytes chunk) {
  appendBigEndian(png, static_cast<std::uint32_t>(chunk.size() - 4));
  png.insert(png.end(), chunk.begin(), chunk.end());
  appendBigEndian(png, crc32(chunk.data(), chunk.size()));
}

// The start of a PNG claiming width × height RGBA: its header and a first, tiny slice of pixel
// data (a reader learns the size when the pixel data begins).
Bytes pngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes header = {'I', 'H', 'D', 'R'};
  appendBigEndian(header, width);
  appendBigEndian(header, height);
  // Eight bits a sample, colour type 6 (RGBA), the standard compression and filter methods, no
  // interlacing.
  header.insert(header.end(), {8, 6, 0, 0, 0});
  appendChunk(png, header);
  // The two bytes are just a zlib stream header, so the data begins properly but never yields a
  // pixel. The whole file comes to 47 bytes.
  appendChunk(png, {'I', 'D', 'A', 'T', 0x78, 0x9c});
  return png;
}

// The highest resident size of the process so far, which Linux reports in KiB. It does not fall
// when memory is freed, so a test takes it before and after and looks at the growth.
long peakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(GdkPixbufImageCodec, PngAndTiffKeepEveryPixelAndAlpha) {
  GdkPixbufImageCodec codec;
  for (const auto& [encoded, format] :
       {std::pair{codec.encodePNG(sampleBitmap()), ImageFormat::PNG},
        std::pair{codec.encodeTIFF(sampleBitmap()), ImageFormat::TIFF}}) {
    ASSERT_TRUE(encoded);
    const auto size = codec.dimensions(*encoded, format);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 3);
    EXPECT_EQ(size->height, 2);
    const auto decoded = codec.decode(*encoded, format).value;
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 3);
    EXPECT_EQ(decoded->height, 2);
    // The half-transparent white pixel catches premultiplied colour: it would come back as 128
    // instead of 255.
    EXPECT_EQ(decoded->rgba, sampleBitmap().rgba);
  }
}

TEST(GdkPixbufImageCodec, JpegDecodesToOpaqueRgba) {
  GdkPixbufImageCodec codec;
  const Bytes jpeg = savedBytes("jpeg", 40, 30);
  const auto size = codec.dimensions(jpeg, ImageFormat::JPEG);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 40);
  EXPECT_EQ(size->height, 30);
  const auto decoded = codec.decode(jpeg, ImageFormat::JPEG).value;
  ASSERT_TRUE(decoded);
  // JPEG has no alpha, yet the result must have four bytes a pixel, with the fourth filled in as
  // 255.
  ASSERT_EQ(decoded->rgba.size(), 40u * 30u * 4u);
  EXPECT_EQ(decoded->rgba[3], 255);
  // JPEG is lossy, so the colour may be off by a few steps.
  EXPECT_NEAR(decoded->rgba[0], 0x33, 4);
}

// WebP needs the loader Debian ships apart (webp-pixbuf-loader); an animated GIF gives its first
// frame.
TEST(GdkPixbufImageCodec, WebPAndGifDecodeToOpaqueRgba) {
  GdkPixbufImageCodec codec;
  // The palette starts with red and then blue. The GIF row below expects a red value near 255,
  // where a blue pixel would read 0.
  const Bytes gif = testing::gifBytes(40, 30, {{{255, 0, 0}, {0, 0, 255}, {}, {}}}, {0, 1});
  for (const auto& [name, bytes, format, red] :
       {std::tuple{"WebP", savedBytes("webp", 40, 30), ImageFormat::WebP, 0x33},
        std::tuple{"GIF", gif, ImageFormat::GIF, 255}}) {
    const auto size = codec.dimensions(bytes, format);
    ASSERT_TRUE(size) << name;
    EXPECT_EQ(size->width, 40) << name;
    EXPECT_EQ(size->height, 30) << name;
    const auto decoded = codec.decode(bytes, format).value;
    ASSERT_TRUE(decoded) << name;
    ASSERT_EQ(decoded->rgba.size(), 40u * 30u * 4u) << name;
    EXPECT_NEAR(decoded->rgba[0], red, 4) << name;
    EXPECT_EQ(decoded->rgba[3], 255) << name;
    // The size may well be readable from the first half, but decoding must not hand out a partly
    // filled picture.
    EXPECT_FALSE(
        codec.decode(Bytes(bytes.begin(), bytes.begin() + long(bytes.size() / 2)), format).value)
        << name << " cut in half";
  }
}

TEST(GdkPixbufImageCodec, HugeDimensionsComeFromTheHeaderAlone) {
  GdkPixbufImageCodec codec;
  const long before = peakResidentKiB();
  // At four bytes a pixel this picture would need 40 GB, so the size has to come from the header
  // without a buffer for the pixels.
  const auto size = codec.dimensions(pngHeaderOnly(100000, 100000), ImageFormat::PNG);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 100000);
  EXPECT_EQ(size->height, 100000);
  EXPECT_LT(peakResidentKiB() - before, 64 * 1024) << "the pixels were allocated";
  // The same bytes must fail to decode, since they hold no pixel data.
  EXPECT_FALSE(codec.decode(pngHeaderOnly(100000, 100000), ImageFormat::PNG).value);
}

TEST(GdkPixbufImageCodec, ALyingPNGIsCheckedWithoutAllocatingItsPixels) {
  GdkPixbufImageCodec codec;
  const long before = peakResidentKiB();
  // 7745 × 7745 is 59,985,025 pixels, about 240 MB as RGBA; the 16 MiB allowed below is far less,
  // so even a part of that buffer would show.
  const Bytes lying = pngHeaderOnly(7745, 7745);  // a few dozen bytes claiming 60 MP
  EXPECT_FALSE(codec.checkPNG(lying).value);
  EXPECT_LT(peakResidentKiB() - before, 16 * 1024) << "the pixels were allocated";

  const Bytes whole = *codec.encodePNG(sampleBitmap());
  const auto size = codec.checkPNG(whole).value;
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 3);
  EXPECT_EQ(size->height, 2);
  // Half the file, the file without its last byte (which belongs to the checksum of the closing
  // chunk), and the bare signature. The middle one shows that the check reads to the very end.
  for (std::size_t cut : {whole.size() / 2, whole.size() - 1, std::size_t(8)}) {
    EXPECT_FALSE(codec.checkPNG(Bytes(whole.begin(), whole.begin() + cut)).value) << cut;
  }
}

TEST(GdkPixbufImageCodec, OnlyTheNamedFormatIsDecoded) {
  GdkPixbufImageCodec codec;
  // A well-formed 9 × 9 SVG, which GdkPixbuf may have a loader for. Refusing it under each format
  // shows that the caller's format, not the bytes, decides what is read.
  const Bytes svg = {'<', 's', 'v', 'g', ' ', 'x', 'm', 'l', 'n', 's', '=', '"', 'h', 't', 't', 'p',
                     ':', '/', '/', 'w', 'w', 'w', '.', 'w', '3', '.', 'o', 'r', 'g', '/', '2', '0',
                     '0', '0', '/', 's', 'v', 'g', '"', ' ', 'w', 'i', 'd', 't', 'h', '=', '"', '9',
                     '"', ' ', 'h', 'e', 'i', 'g', 'h', 't', '=', '"', '9', '"', '/', '>'};
  const Bytes png = *codec.encodePNG(sampleBitmap());
  const Bytes jpeg = savedBytes("jpeg", 8, 8);
  for (ImageFormat format : {ImageFormat::PNG, ImageFormat::TIFF, ImageFormat::JPEG,
                             ImageFormat::WebP, ImageFormat::GIF}) {
    EXPECT_FALSE(codec.dimensions(svg, format));
    EXPECT_FALSE(codec.decode(svg, format).value);
  }
  // Both pictures are valid, so these fail just because the format named is not the one in the
  // bytes.
  EXPECT_FALSE(codec.decode(png, ImageFormat::JPEG).value);
  EXPECT_FALSE(codec.decode(jpeg, ImageFormat::PNG).value);
  EXPECT_FALSE(codec.checkPNG(jpeg).value);
  Bytes cutJPEG(jpeg.begin(), jpeg.begin() + jpeg.size() / 2);
  EXPECT_FALSE(codec.decode(cutJPEG, ImageFormat::JPEG).value) << "a JPEG cut in half";
}

TEST(GdkPixbufImageCodec, RejectsWhatIsNotAPicture) {
  GdkPixbufImageCodec codec;
  const Bytes text = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  EXPECT_FALSE(codec.dimensions({}, ImageFormat::PNG));
  EXPECT_FALSE(codec.dimensions(text, ImageFormat::TIFF));
  EXPECT_FALSE(codec.decode({}, ImageFormat::PNG).value);
  EXPECT_FALSE(codec.decode(text, ImageFormat::JPEG).value);
  Bytes truncated = *codec.encodePNG(sampleBitmap());
  truncated.resize(truncated.size() / 2);
  EXPECT_FALSE(codec.decode(truncated, ImageFormat::PNG).value);
  // A 3 × 2 bitmap needs 24 bytes, so five do not match its size; the encoder must refuse it
  // instead of reading past the end. An empty picture is refused as well.
  EXPECT_FALSE(codec.encodePNG(Bitmap{3, 2, Bytes(5)}));
  EXPECT_FALSE(codec.encodeTIFF(Bitmap{0, 0, {}}));
}

// How a test TIFF is laid out; its pixels are `rgba` with the alpha dropped when it has none.
struct TiffLayout {
  // The tests fill this struct by position, as in {21, 10, false, 3}, so the order of the members
  // matters and new ones belong at the end.
  int width = 0, height = 0;
  bool alpha = false;
  std::uint32_t rowsPerStrip = 0;  // 0: in 16 × 16 tiles
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  bool firstStripOnly = false;  // the other strips are left out of the file
};

// Top-down 8-bit RGBA rows of a width × height picture, neighbours unlike; with alpha, every
// other pixel is clear (and black: a clear pixel keeps no colour).
Bytes patternRGBA(int width, int height, bool alpha) {
  Bytes rgba;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // A chessboard: pixels whose x + y is odd are clear.
      if (alpha && (x + y) % 2) {
        rgba.insert(rgba.end(), {0, 0, 0, 0});
      } else {
        // The products are cut to eight bits, so x = 37 gives 259 and is stored as 3. Neighbours
        // in a row still differ by 7 in red, which makes a shifted or swapped row or tile visible.
        rgba.insert(rgba.end(),
                    {std::uint8_t(x * 7), std::uint8_t(y * 11), std::uint8_t(x + y), 255});
      }
    }
  }
  return rgba;
}

// A TIFF written by libtiff itself, as a file in that layout would come from another program.
Bytes tiffFile(const TiffLayout& layout, const Bytes& rgba) {
  // The process id keeps test programs running at the same time from writing to one file.
  const auto path = std::filesystem::temp_directory_path() /
                    ("quillmar-test-" + std::to_string(::getpid()) + ".tiff");
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  const std::uint16_t samples = layout.alpha ? 4 : 3;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, layout.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, layout.height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, layout.orientation);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  if (layout.alpha) {
    // Says that the fourth sample is straight alpha, with colours not multiplied by it. Without
    // this tag a reader could not tell what the extra sample means.
    const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  // The file's rows in its own order: bottom up for a picture stored that way.
  auto fileRow = [&](int row) {
    // With seven rows stored bottom up, file row 0 is picture row 6.
    const int y = layout.orientation == ORIENTATION_BOTLEFT ? layout.height - 1 - row : row;
    Bytes samplesOfRow;
    for (int x = 0; x < layout.width; ++x) {
      const auto* pixel = &rgba[(std::size_t(y) * layout.width + x) * 4];
      // Copies three or four of the pixel's four bytes, which is how the alpha is dropped for RGB.
      samplesOfRow.insert(samplesOfRow.end(), pixel, pixel + samples);
    }
    return samplesOfRow;
  };
  if (layout.rowsPerStrip) {
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, layout.rowsPerStrip);
    // The strip count follows from the height and the rows per strip, so both tags must be set
    // before this. Ten rows in strips of 3 make four strips, the last with a single row.
    for (std::uint32_t strip = 0; strip < TIFFNumberOfStrips(tiff); ++strip) {
      // The header still counts all strips, so the file claims rows for which it has no data.
      if (layout.firstStripOnly && strip > 0) break;
      Bytes data;
      for (int row = int(strip * layout.rowsPerStrip);
           row < std::min<int>(layout.height, int((strip + 1) * layout.rowsPerStrip)); ++row) {
        const Bytes samplesOfRow = fileRow(row);
        data.insert(data.end(), samplesOfRow.begin(), samplesOfRow.end());
      }
      TIFFWriteEncodedStrip(tiff, strip, data.data(), tmsize_t(data.size()));
    }
  } else {
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
    for (int top = 0; top < layout.height; top += 16) {
      for (int left = 0; left < layout.width; left += 16) {
        // Tiles have their full size even at the edges; what lies outside the picture stays zero.
        // A 37 × 20 picture takes 3 × 2 tiles, and those on the right hold 5 real columns.
        Bytes tile(16 * 16 * samples);
        for (int row = top; row < std::min(layout.height, top + 16); ++row) {
          const Bytes samplesOfRow = fileRow(row);
          const int columns = std::min(layout.width - left, 16);
          std::copy_n(samplesOfRow.begin() + left * samples, columns * samples,
                      tile.begin() + (row - top) * 16 * samples);
        }
        // The position is given in pixels of the picture, not as a tile number.
        TIFFWriteTile(tiff, tile.data(), left, top, 0, 0);
      }
    }
  }
  // Closing writes the directory with the tags, so the file can be read back just after this.
  TIFFClose(tiff);
  std::ifstream in(path, std::ios::binary);
  Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::filesystem::remove(path);
  return bytes;
}

TEST(GdkPixbufImageCodec, TIFFsAreReadWholeOrNotAtAll) {
  GdkPixbufImageCodec codec;
  struct Case {
    const char* name;
    TiffLayout layout;
    bool read;
  };
  // The last case has a sound header and gives its size, but its decoding must fail as a whole,
  // not return blank rows for the missing strips.
  const Case cases[] = {
      {"RGB in strips of 3 rows", {21, 10, false, 3}, true},
      {"RGBA with straight alpha", {9, 5, true, 5}, true},
      {"RGB in tiles", {37, 20, false, 0}, true},
      {"stored bottom up", {6, 7, false, 2, ORIENTATION_BOTLEFT}, true},
      {"strips missing from the file", {40, 40, false, 4, ORIENTATION_TOPLEFT, true}, false},
  };
  for (const auto& [name, layout, read] : cases) {
    const Bytes rgba = patternRGBA(layout.width, layout.height, layout.alpha);
    const Bytes tiff = tiffFile(layout, rgba);
    const auto size = codec.dimensions(tiff, ImageFormat::TIFF);
    ASSERT_TRUE(size) << name;
    EXPECT_EQ(size->width, layout.width) << name;
    EXPECT_EQ(size->height, layout.height) << name;
    const auto decoded = codec.decode(tiff, ImageFormat::TIFF);
    EXPECT_FALSE(decoded.timedOut) << name;
    ASSERT_EQ(decoded.value.has_value(), read) << name;
    if (read) {
      EXPECT_EQ(decoded.value->rgba, rgba) << name;
    }
  }
  const Bytes whole = tiffFile({64, 64, false, 8}, patternRGBA(64, 64, false));
  // The directory is written after the strips, so the first two cuts lose all or part of it; eight
  // bytes leave just the file header.
  for (std::size_t cut : {whole.size() / 2, whole.size() - 40, std::size_t(8)}) {
    EXPECT_FALSE(codec.decode(Bytes(whole.begin(), whole.begin() + cut), ImageFormat::TIFF).value)
        << "cut at " << cut;
  }
}

TEST(GdkPixbufImageCodec, ATIFFWhoseHeaderLiesIsRefusedWithoutAllocatingItsPixels) {
  GdkPixbufImageCodec codec;
  const long before = peakResidentKiB();
  // 60 MP claimed, a single row of it in the file.
  const Bytes lying = tiffFile({7745, 7745, false, 1, ORIENTATION_TOPLEFT, true}, Bytes(7745 * 4));
  ASSERT_TRUE(codec.dimensions(lying, ImageFormat::TIFF));
  EXPECT_FALSE(codec.decode(lying, ImageFormat::TIFF).value);
  EXPECT_LT(peakResidentKiB() - before, 16 * 1024) << "the pixels were allocated";
}

// A budget of nothing: every format is given up after its first piece, and says so; a TIFF that
// is one single strip, as GdkPixbuf writes them, within that strip.
TEST(GdkPixbufImageCodec, DecodingPastTheBudgetIsGivenUpAndSaysSo) {
  GdkPixbufImageCodec codec(std::chrono::seconds(0));
  // As many rows in a strip as the picture has, so there is no gap between strips at which to look
  // at the clock.
  const Bytes oneStrip = tiffFile({64, 64, false, 64}, patternRGBA(64, 64, false));
  const Bytes tiled = tiffFile({64, 64, false, 0}, patternRGBA(64, 64, false));
  // Made by a second codec with the default budget, so the input does not depend on the limit
  // being tested.
  const Bytes png = *GdkPixbufImageCodec().encodePNG(Bitmap{600, 600, patternRGBA(600, 600, true)});
  const Bytes jpeg = savedBytes("jpeg", 600, 600);
  for (const auto& [name, decoded] :
       {std::pair{"TIFF in one strip", codec.decode(oneStrip, ImageFormat::TIFF)},
        std::pair{"TIFF in tiles", codec.decode(tiled, ImageFormat::TIFF)},
        std::pair{"JPEG", codec.decode(jpeg, ImageFormat::JPEG)}}) {
    EXPECT_FALSE(decoded.value) << name;
    EXPECT_TRUE(decoded.timedOut) << name;
  }
  const auto checked = codec.checkPNG(png);
  EXPECT_FALSE(checked.value);
  EXPECT_TRUE(checked.timedOut);
  // Bytes that are no picture fail for that reason, and must not be reported as out of time.
  EXPECT_FALSE(codec.decode(Bytes{'n', 'o'}, ImageFormat::TIFF).timedOut) << "no picture at all";
}

// Looks at red alone, which is enough for black text on white with grey edges. The caller must
// keep x and y inside the bitmap.
bool isInk(const Bitmap& bitmap, int x, int y) {
  return bitmap.rgba[(static_cast<std::size_t>(y) * bitmap.width + x) * 4] < 128;
}

TEST(CairoDrawing, DrawsBlackTextAboveItsOriginOnWhite) {
  CairoDrawing drawing;
  const auto bitmap = drawing.drawText({640, 200, "Hello Quillmar 2026", 48, {30, 80}});
  ASSERT_TRUE(bitmap);
  ASSERT_EQ(bitmap->rgba.size(), 640u * 200u * 4u);
  // The limits start at the opposite ends, so the first ink found replaces them. On a blank
  // picture inkBottom stays -1 and the check that it exceeds 90 fails.
  int inkTop = 200, inkBottom = -1, inkLeft = 640;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (!isInk(*bitmap, x, y)) continue;
      inkTop = std::min(inkTop, y);
      inkBottom = std::max(inkBottom, y);
      inkLeft = std::min(inkLeft, x);
    }
  }
  // The line's box ends 80 px above the bottom edge (row 120 from the top); 48 px letters reach
  // well above it.
  EXPECT_LE(inkBottom, 120);
  // Ink must lie on both sides of row 90, so the text stands on its origin and neither hangs below
  // it nor floats near the top.
  EXPECT_GT(inkBottom, 90);
  EXPECT_LT(inkTop, 90);
  EXPECT_GE(inkLeft, 30);
  EXPECT_EQ(bitmap->rgba[3], 255);
  EXPECT_FALSE(drawing.drawText({0, 200, "x", 48, {0, 0}}));
}

class TesseractTextRecognizerTest : public ::testing::Test {
 protected:
  // The result is used without a check, so pass a height that drawText accepts; a size of zero
  // gives no bitmap.
  Bitmap drawn(const std::string& text, int height = 200) {
    return *CairoDrawing().drawText({640, height, text, 48, {30, 20}});
  }
  TesseractTextRecognizer recognizer{QUILLMAR_RECOGNIZER};
};

TEST_F(TesseractTextRecognizerTest, ReportsEnglishAndArabicByTheirLanguageCodes) {
  const auto languages = recognizer.supportedLanguages();
  ASSERT_TRUE(languages);
  EXPECT_EQ(*languages, (std::vector<std::string>{"en-US", "ar"}));
}

TEST_F(TesseractTextRecognizerTest, ReadsTheSelfCheckLineWithEitherLanguageOrder) {
  const Bitmap image = *CairoDrawing().drawText({640, 200, "Hello Quillmar 2026", 48, {30, 80}});
  // The empty list names no language, and the line must be read all the same.
  for (const auto& languages :
       std::vector<std::vector<std::string>>{{"ar", "en-US"}, {}, {"en-US"}}) {
    const auto lines = recognizer.recognize(image, {.languages = languages});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Hello Quillmar 2026");
  }
}

TEST_F(TesseractTextRecognizerTest, OneObservationPerLineInReadingOrder) {
  const auto lines = recognizer.recognize(drawn("First line here\nSecond line there", 240), {});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "First line here");
  EXPECT_EQ(lines[1], "Second line there");
}

TEST_F(TesseractTextRecognizerTest, BlankOrMalformedImagesYieldNothing) {
  EXPECT_TRUE(recognizer.recognize(drawn(""), {}).empty());
  // A 10 × 10 bitmap needs 400 bytes and has 3, so it must be turned away before its pixels are
  // read.
  EXPECT_TRUE(recognizer.recognize(Bitmap{10, 10, Bytes(3)}, {}).empty());
  EXPECT_TRUE(recognizer.recognize(Bitmap{}, {}).empty());
}

TEST_F(TesseractTextRecognizerTest, RunsOnSeveralThreadsAtOnce) {
  const Bitmap first = drawn("Quillmar 2026");
  const Bitmap second = drawn("Hello again");
  // Each thread writes its own element, and both are read after the joins, so no lock is needed.
  // The recognizer is the one object they share.
  std::array<std::vector<std::optional<std::string>>, 2> results;
  std::thread one([&] { results[0] = recognizer.recognize(first, {}); });
  std::thread two([&] { results[1] = recognizer.recognize(second, {}); });
  one.join();
  two.join();
  ASSERT_EQ(results[0].size(), 1u);
  ASSERT_EQ(results[1].size(), 1u);
  EXPECT_EQ(results[0][0], "Quillmar 2026");
  EXPECT_EQ(results[1][0], "Hello again");
}

// A stop ends a recognition under way soon, wherever the engine is: in the words of a page of
// many lines, or in the layout analysis of a large noisy picture, which the engine's own cancel
// hook never reaches (minutes on that picture).
TEST_F(TesseractTextRecognizerTest, AStopEndsARecognitionUnderWaySoon) {
  std::string page;
  for (int line = 1; line <= 30; ++line)
    page += "Line " + std::to_string(line) + " of a long page\n";
  Bitmap noise{2600, 2400, Bytes(std::size_t{2600} * 2400 * 4)};
  std::uint32_t seed = 1;
  for (std::size_t at = 0; at < noise.rgba.size(); at += 4) {
    // The multiplication wraps at 32 bits and the seed is fixed, so each run gets the same
    // picture. The grey is taken from the top byte because the low bits of such a generator repeat
    // quickly.
    seed = seed * 1664525u + 1013904223u;  // any noise will do
    const auto grey = static_cast<std::uint8_t>(seed >> 24);
    noise.rgba[at] = noise.rgba[at + 1] = noise.rgba[at + 2] = grey;
    noise.rgba[at + 3] = 255;
  }
  for (const Bitmap& image : {*CairoDrawing().drawText({1400, 2200, page, 40, {30, 20}}), noise}) {
    std::stop_source stop;
    std::thread quit([&] {
      // The picture must keep the engine busy for longer than this second; a recognition that
      // ended earlier would return lines and fail the test.
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
      stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    const auto lines = recognizer.recognize(image, {.languages = {}, .stop = stop.get_token()});
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    // Joined before the checks, since a thread still joinable when it goes out of scope ends the
    // program.
    quit.join();
    EXPECT_TRUE(lines.empty());
    // The stop comes after about 1 s, which leaves half a second for the recognition to end.
    EXPECT_LT(took.count(), 1.5) << image.width << " x " << image.height;
    // The token is already stopped here, so this call must give nothing from the start.
    EXPECT_TRUE(recognizer.recognize(image, {.languages = {}, .stop = stop.get_token()}).empty())
        << "stopped before";
  }
}

// A helper that cannot be started gives no text rather than failing the program.
TEST(TesseractTextRecognizerWithoutHelper, YieldsNothing) {
  TesseractTextRecognizer missing("/nonexistent/quillmar-recognizer");
  const Bitmap image = *CairoDrawing().drawText({640, 200, "Hello Quillmar 2026", 48, {30, 80}});
  EXPECT_TRUE(missing.recognize(image, {}).empty());
}

}  // namespace
}  // namespace quillmar::gtk
