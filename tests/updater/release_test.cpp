#include "updater/release.h"

#include <gtest/gtest.h>

#include "updater/version.h"

namespace quorvel {
namespace {

using Json = nlohmann::json;

TEST(SemanticVersion, OrdersByPrecedence) {
  // Each row: a < b.
  const std::pair<const char*, const char*> ascending[] = {
      {"0.2.1", "0.2.2"},
      {"0.2.9", "0.10.0"},
      {"0.9.9", "1.0.0"},
      {"1.0.0-alpha", "1.0.0"},
      {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
      {"1.0.0-beta.2", "1.0.0-beta.11"},
      {"1.0.0-rc.1", "1.0.0"},
      {"9.9.9", "10.0.0"},
  };
  for (const auto& [a, b] : ascending) {
    const auto x = parse_semantic_version(a);
    const auto y = parse_semantic_version(b);
    ASSERT_TRUE(x && y) << a << " " << b;
    EXPECT_LT(compare_semantic_versions(*x, *y), 0) << a << " < " << b;
    EXPECT_GT(compare_semantic_versions(*y, *x), 0) << b << " > " << a;
  }
  // Build metadata and a leading "v" change nothing.
  EXPECT_EQ(compare_semantic_versions(*parse_semantic_version("v1.2.3+linux"),
                                      *parse_semantic_version("1.2.3")),
            0);
}

TEST(SemanticVersion, RefusesWhatIsNotAVersion) {
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-01", "1.2.3+",
                           "1.2.3-a..b", "a.b.c", "1.2.3 ", "1.2.x", "18446744073709551616.0.0"}) {
    EXPECT_FALSE(parse_semantic_version(text)) << text;
  }
}

Json document(const std::string& version, Json platform) {
  return Json{{"version", version},
              {"notes", "Fixes"},
              {"pub_date", "2026-03-01T12:00:00Z"},
              {"platforms", {{"linux-x86_64", std::move(platform)}}}};
}

const Json kLinux = {{"url", "https://example.org/quorvel-0.3.0"}, {"signature", "c2ln"}};

TEST(ReleaseDocument, OffersOnlyANewerReleaseForThisPlatform) {
  auto newer = evaluate_release(document("v0.3.0", kLinux), "0.2.1");
  ASSERT_TRUE(newer);
  ASSERT_TRUE(*newer);
  const ReleaseRecord& release = **newer;
  EXPECT_EQ(release.version, "0.3.0");
  EXPECT_EQ(release.download_url, "https://example.org/quorvel-0.3.0");
  EXPECT_EQ(release.signature, "c2ln");
  EXPECT_EQ(release.notes, "Fixes");
  EXPECT_EQ(release.date, "2026-03-01T12:00:00Z");
  EXPECT_EQ(release.document, document("v0.3.0", kLinux));

  for (const char* same_or_older : {"0.2.1", "0.2.1+rebuild", "0.2.0", "0.2.1-rc.1"}) {
    auto offered = evaluate_release(document(same_or_older, kLinux), "0.2.1");
    ASSERT_TRUE(offered) << same_or_older;
    EXPECT_FALSE(*offered) << same_or_older;
  }
  // Not newer: the platform entry does not matter.
  EXPECT_TRUE(evaluate_release(document("0.2.1", nullptr), "0.2.1"));
}

TEST(ReleaseDocument, RefusesDocumentsThatCannotBeInstalled) {
  const struct {
    Json document;
    const char* error;
  } cases[] = {
      {Json::array(), "The release document is not a JSON object"},
      {Json{{"platforms", Json::object()}}, "The release document has no version"},
      {document("0.3", kLinux), "The release version is not a semantic version: 0.3"},
      {document("0.3.0", nullptr), "The release has no download for linux-x86_64"},
      {document("0.3.0", {{"url", "https://example.org/q"}}),
       "The release has no download for linux-x86_64"},
      {document("0.3.0", {{"url", "http://example.org/q"}, {"signature", "c2ln"}}),
       "The release's download is not an https URL"},
      {Json{{"version", "0.3.0"}, {"platforms", {{"windows-x86_64", kLinux}}}},
       "The release has no download for linux-x86_64"},
  };
  for (const auto& c : cases) {
    auto result = evaluate_release(c.document, "0.2.1");
    ASSERT_FALSE(result) << c.document.dump();
    EXPECT_EQ(result.error(), c.error);
  }
}

TEST(ReleaseDocument, KeepsOnlyWhatTheReleaseNeeds) {
  Json feed = document("0.3.0", kLinux);
  feed["platforms"]["windows-x86_64"] = kLinux;
  feed["platforms"]["linux-x86_64"]["extra"] = Json::array({Json::array({Json::array()})});
  feed["mirrors"] = Json::array({"https://example.org/m"});
  feed["notes"] = 7;  // not a text: dropped
  auto offered = evaluate_release(feed, "0.2.1");
  ASSERT_TRUE(offered && *offered);
  EXPECT_EQ((*offered)->document,
            Json::parse(R"({"version":"0.3.0","pub_date":"2026-03-01T12:00:00Z",
              "platforms":{"linux-x86_64":{"url":"https://example.org/quorvel-0.3.0",
                                           "signature":"c2ln"}}})"));
  EXPECT_EQ((*offered)->notes, "");
  // What was kept reads back as the same release.
  auto again = evaluate_release((*offered)->document, "0.2.1");
  ASSERT_TRUE(again && *again);
  EXPECT_EQ(**again, **offered);
}

}  // namespace
}  // namespace quorvel
