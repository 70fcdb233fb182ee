#include "core/bridge/page_documents.h"

#include <gtest/gtest.h>

#include <string>

namespace quillmar {
namespace {

std::string asText(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// Beyond ASCII, characters become \u escapes when that is smaller than the text at two bytes a
// character; the document means the same either way.
TEST(PageText, EscapesWhatMakesTheEngineHoldTwoBytesACharacterWhenThatIsSmaller) {
  const struct {
    std::string json, expected;
  } cases[] = {
      {R"({"t":"plain"})", R"({"t":"plain"})"},
      {R"({"t":"“quoted” café, on a long enough line"})",
       R"({"t":"\u201cquoted\u201d caf\u00e9, on a long enough line"})"},
      {R"({"t":"copied 😀 here and there"})", R"({"t":"copied \ud83d\ude00 here and there"})"},
      {R"({"t":"a \"quote\", \\ and \u00e9 stay","u":"ب and more words to outweigh it"})",
       R"({"t":"a \"quote\", \\ and \u00e9 stay","u":"\u0628 and more words to outweigh it"})"},
      // Mostly Arabic: escapes would take more than two bytes a character.
      {R"({"t":"مرحبا بالعالم"})", R"({"t":"مرحبا بالعالم"})"},
  };
  for (const auto& c : cases) {
    const std::string given = asText(pageText(c.json));
    EXPECT_EQ(given, c.expected);
    EXPECT_EQ(Json::parse(given), Json::parse(c.json)) << c.json;
  }
}

TEST(PageDocuments, ALargeTextIsHeldForTheFetchAndGivenOutOnce) {
  Json init = Json::object();
  PageDocuments::Held held;
  PageDocuments::place(init, "state", "[]", held);
  PageDocuments::place(init, "backup",
                       R"(["é)" + std::string(PageDocuments::kLargestInline, 'x') + R"("])", held);
  EXPECT_EQ(init["state"], "[]");
  EXPECT_EQ(init["documents"], Json({{"backup", "quillmar://doc/backup"}}));

  PageDocuments documents;
  documents.hold(std::move(held));
  const auto backup = documents.take("backup");
  ASSERT_TRUE(backup);
  EXPECT_EQ(asText(*backup).substr(0, 9), R"(["\u00e9x)");
  EXPECT_FALSE(documents.take("backup"));
  EXPECT_FALSE(documents.take("state"));
}

}  // namespace
}  // namespace quillmar
