/*
 * Saves synthetic pictures through app->saveImage and judges the outcome by the returned
 * descriptor, the files in the images folder, and the decode and encode counters of the fake
 * platform. The pictures are small byte strings that merely claim a width and height, so enormous
 * sizes cost no memory. Clipboard cases let app->watcher choose a picture first and then send it
 * down the same saving path. A refusal shows as an empty result and no new file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "core/storage/files.h"
#include "panel_fixture.h"

namespace quillmar {
namespace {

using fake::fakeImage;

class ImageStoreTest : public testing::PanelHostTest {
 protected:
  // Directory iteration has no defined order, so callers compare the number of names, not their
  // sequence. The iterator throws if the folder is missing, which is why the test that deletes the
  // folder asks for its existence instead.
  std::vector<std::string> storedNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(app->paths.images())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  // An empty result means either that the watcher found no picture or that saving refused it; the
  // two cannot be told apart here.
  std::optional<Json> storeFromClipboard() {
    auto picture = app->watcher.pictureOnClipboard();
    return picture ? app->saveImage(*picture->bytes, picture->format) : std::nullopt;
  }
  // A file that cannot be read gives empty bytes, so a comparison with real picture bytes fails
  // normally instead of dereferencing an empty optional.
  Bytes stored(const Json& descriptor) const {
    auto content = readWholeFile(app->paths.images() / descriptor["f"].get<std::string>());
    return content ? Bytes(content->begin(), content->end()) : Bytes{};
  }
};

bool beginsWithPNGSignature(const Bytes& bytes) {
  // The size test has to come first, because it guards the four index reads.
  return bytes.size() >= 4 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' &&
         bytes[3] == 'G';
}

TEST_F(ImageStoreTest, APNGIsStoredByteForByteAfterOneDecode) {
  // The extra payload sets these bytes apart from the bare PNG the fake encoder yields for
  // converted pictures, so the equality check below would catch a re-encoded file.
  const Bytes png = fakeImage("\x89PNG", 640, 480, "pixels");
  auto descriptor = app->saveImage(png, ImageFormat::PNG);
  ASSERT_TRUE(descriptor);
  EXPECT_EQ((*descriptor)["w"], 640);
  EXPECT_EQ((*descriptor)["h"], 480);
  // The descriptor has exactly three keys; adding a fourth breaks this on purpose.
  EXPECT_EQ(descriptor->size(), 3u);
  EXPECT_EQ(stored(*descriptor), png);
  EXPECT_EQ(platform.images.decodes, 1);
  EXPECT_EQ(platform.images.encodes, 0);

  struct stat info {};
  ASSERT_EQ(::stat((app->paths.images() / (*descriptor)["f"].get<std::string>()).c_str(), &info),
            0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ImageStoreTest, NamesAreFreshLowerCaseVersion4UUIDs) {
  // The third group must begin with 4, the UUID version, and the fourth with 8, 9, a or b, the
  // variant. regex_match covers the whole name, so a leftover prefix or temporary suffix would
  // fail too.
  const std::regex uuidName(
      "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.png");
  const Bytes png = fakeImage("\x89PNG", 10, 10);
  // Saving identical bytes twice must give two files, so names cannot be derived from the content
  // and nothing is deduplicated.
  auto first = app->saveImage(png, ImageFormat::PNG);
  auto second = app->saveImage(png, ImageFormat::PNG);
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(std::regex_match((*first)["f"].get<std::string>(), uuidName)) << (*first)["f"];
  EXPECT_NE((*first)["f"], (*second)["f"]);
  EXPECT_EQ(storedNames().size(), 2u);
}

TEST_F(ImageStoreTest, OtherFormatsAreStoredAsANewPNG) {
  for (const auto& [magic, format] :
       {std::pair{"JPEG", ImageFormat::JPEG}, std::pair{"TIFF", ImageFormat::TIFF}}) {
    // Both formats run on one platform object, so the counters are reset to make each count belong
    // to a single save.
    platform.images.decodes = platform.images.encodes = 0;
    auto descriptor = app->saveImage(fakeImage(magic, 3840, 2160), format);
    ASSERT_TRUE(descriptor) << magic;
    EXPECT_EQ((*descriptor)["w"], 3840);
    EXPECT_EQ((*descriptor)["h"], 2160);
    EXPECT_EQ(stored(*descriptor), fakeImage("\x89PNG", 3840, 2160)) << magic;
    EXPECT_EQ(platform.images.decodes, 1) << magic;
    EXPECT_EQ(platform.images.encodes, 1) << magic;
  }
}

TEST_F(ImageStoreTest, PicturesOfSixtyMillionPixelsOrMoreAreRefusedUndecoded) {
  struct Case {
    std::uint32_t width, height;
    bool stored;
  };
  // The pixel limit is exclusive, and a zero side is refused as well. The 0xffffffff row guards
  // the multiplication: squared in 32 bits it would wrap to 1 and slip under the limit.
  const Case cases[] = {
      {7745, 7745, true},   // 59,985,025 pixels
      {8000, 7500, false},  // exactly 60,000,000
      {60'000'000, 1, false},
      {100'000, 100'000, false},  // a crafted header
      {0xffffffff, 0xffffffff, false},
      {0, 100, false},
      {100, 0, false},
  };
  for (const auto& c : cases) {
    platform.images.decodes = 0;
    EXPECT_EQ(app->saveImage(fakeImage("\x89PNG", c.width, c.height), ImageFormat::PNG).has_value(),
              c.stored)
        << c.width << " x " << c.height;
    if (!c.stored) {
      // Zero decodes shows that the size is judged before any pixels are unpacked.
      EXPECT_EQ(platform.images.decodes, 0) << c.width << " x " << c.height;
    }
  }
  EXPECT_EQ(storedNames().size(), 1u);
}

TEST_F(ImageStoreTest, UndecodableBytesStoreNothing) {
  const Bytes header = fakeImage("\x89PNG", 100, 100);
  const Bytes truncated(header.begin(), header.begin() + 7);
  const std::pair<const char*, Bytes> cases[] = {
      {"zero bytes", {}},
      {"truncated header", truncated},
      {"unknown format", fakeImage("GIF8", 10, 10)},
      {"another format than named", fakeImage("TIFF", 10, 10)},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}},
  };
  // Each input is declared as PNG. The TIFF row would be acceptable under its own format, so it
  // fails here because content and declared format disagree.
  for (const auto& [what, bytes] : cases)
    EXPECT_FALSE(app->saveImage(bytes, ImageFormat::PNG)) << what;
  EXPECT_TRUE(storedNames().empty());
}

TEST_F(ImageStoreTest, AFailedConversionStoresNothing) {
  platform.images.failEncoding = true;
  EXPECT_FALSE(app->saveImage(fakeImage("JPEG", 10, 10), ImageFormat::JPEG));
  // PNG bytes are kept as they are, so the failing encoder is never reached; this save accounts
  // for the one file counted below.
  EXPECT_TRUE(
      app->saveImage(fakeImage("\x89PNG", 10, 10), ImageFormat::PNG));  // needs no conversion
  EXPECT_EQ(storedNames().size(), 1u);
}

TEST_F(ImageStoreTest, APictureTooSlowToDecodeIsDroppedWithOneLogLine) {
  platform.images.tooSlow = true;
  const std::pair<ImageFormat, const char*> cases[] = {
      {ImageFormat::PNG,
       "picture not stored: decoding a 7700×7700 PNG (0.0 MB) took longer than 5 s"},
      {ImageFormat::TIFF,
       "picture not stored: decoding a 7700×7700 TIFF (0.0 MB) took longer than 5 s"},
  };
  // 7700 × 7700 is 59,290,000 pixels, just under the limit, so these pictures get as far as
  // decoding. The fake bytes are tiny, hence 0.0 MB in the text.
  for (const auto& [format, line] : cases) {
    const Bytes picture = fakeImage(format == ImageFormat::PNG ? "\x89PNG" : "TIFF", 7700, 7700);
    EXPECT_FALSE(app->saveImage(picture, format));
    // The log is read after the pending work has run.
    platform.clock.drain();
    EXPECT_EQ(logMessages().back(), line);
  }
  platform.images.tooSlow = false;
  // A zero width is refused without a log line even after the slow cases, so the count below stays
  // at two.
  EXPECT_FALSE(app->saveImage(fakeImage("\x89PNG", 0, 5), ImageFormat::PNG));  // merely damaged
  platform.clock.drain();
  EXPECT_EQ(logMessages().size(), 2u);
  EXPECT_TRUE(storedNames().empty());
}

TEST_F(ImageStoreTest, AMissingOrReadOnlyImagesFolderStoresNothing) {
  std::filesystem::permissions(
      app->paths.images(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  if (::access(app->paths.images().c_str(), W_OK) != 0) {  // root may write anyway
    EXPECT_FALSE(app->saveImage(fakeImage("\x89PNG", 10, 10), ImageFormat::PNG));
    EXPECT_TRUE(storedNames().empty());
  }
  // Full rights return first, so that the second half tests a missing folder and not a
  // write-protected one.
  std::filesystem::permissions(app->paths.images(), std::filesystem::perms::owner_all);

  std::filesystem::remove_all(app->paths.images());
  EXPECT_FALSE(app->saveImage(fakeImage("\x89PNG", 10, 10), ImageFormat::PNG));
  // A failed save must not recreate the folder.
  EXPECT_FALSE(std::filesystem::exists(app->paths.images()));
}

TEST_F(ImageStoreTest, TheClipboardsPNGDecidesEvenWhenItIsCorrupt) {
  // The TIFF beside the damaged PNG is valid, so an empty result proves there is no fallback to
  // it.
  platform.board.copyFromOther(
      {{kClipboardPNG, fakeImage("\x89PNG", 0, 5)}, {kClipboardTIFF, fakeImage("TIFF", 5, 5)}});
  EXPECT_FALSE(storeFromClipboard());

  platform.board.copyFromOther(
      {{kClipboardPNG, fakeImage("\x89PNG", 4, 5)}, {kClipboardTIFF, fakeImage("TIFF", 6, 7)}});
  auto descriptor = storeFromClipboard();
  ASSERT_TRUE(descriptor);
  // A width of 4 identifies the PNG; 6 would mean the TIFF was taken.
  EXPECT_EQ((*descriptor)["w"], 4);
  EXPECT_EQ(storedNames().size(), 1u);
}

// A copy offering only TIFF, JPEG, WebP or GIF (as some browsers and picture viewers offer) is
// stored as PNG, within the same pixel limit.
TEST_F(ImageStoreTest, TheClipboardsOtherPictureFormatsAreStoredAsPNG) {
  for (const auto& [type, magic] : {std::pair{kClipboardTIFF, "TIFF"},
                                    {kClipboardJPEG, "JPEG"},
                                    {kClipboardWebP, "WEBP"},
                                    {kClipboardGIF, "GIF8"}}) {
    // Files pile up over the four turns, so each turn compares with its own starting count: three
    // attempts, one new file.
    const auto before = storedNames().size();
    platform.board.copyFromOther({{type, fakeImage(magic, 6, 7)}});
    auto descriptor = storeFromClipboard();
    ASSERT_TRUE(descriptor) << type;
    EXPECT_EQ((*descriptor)["h"], 7) << type;
    EXPECT_TRUE(beginsWithPNGSignature(stored(*descriptor))) << type;

    platform.board.copyFromOther({{type, fakeImage(magic, 100'000, 100'000)}});
    EXPECT_FALSE(storeFromClipboard()) << type;
    // Text replaces the oversized picture, so an earlier picture must not be offered again.
    platform.board.copyTextFromOther("no picture");
    EXPECT_FALSE(storeFromClipboard()) << type;
    EXPECT_EQ(storedNames().size(), before + 1) << type;
  }
}

}  // namespace
}  // namespace quillmar
