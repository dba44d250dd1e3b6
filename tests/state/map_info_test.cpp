// The map lookup answer: read by field name, absent or mistyped fields read as zero values.
#include <gtest/gtest.h>

#include "state/map_info.h"

using namespace vn;

namespace {

TEST(MapInfoResult, ReadsEveryEntryInOrder) {
  MapInfoResult r;
  std::string error;
  ASSERT_TRUE(ReadMapInfoResult(R"({"mapinfos": [
      {"map": "Parkour-Survival", "ipport": "10.0.0.5:3000", "server": "EU 1", "user": 7},
      {"map": "Parkour-Survival", "ipport": "10.0.0.6:3000", "server": "EU 2", "user": 0}]})",
                                r, error))
      << error;
  // Fatal, since the entries are indexed below.
  ASSERT_EQ(r.mapinfos.size(), 2u);
  EXPECT_EQ(r.mapinfos[0].map, "Parkour-Survival");
  EXPECT_EQ(r.mapinfos[0].ipport, "10.0.0.5:3000");
  EXPECT_EQ(r.mapinfos[0].server, "EU 1");
  EXPECT_EQ(r.mapinfos[0].user, 7);
  // Both entries name the same map, so the server tells them apart and shows that neither order
  // nor duplicates are changed.
  EXPECT_EQ(r.mapinfos[1].server, "EU 2");
}

TEST(MapInfoResult, AbsentAndMistypedFieldsReadAsZeroValues) {
  MapInfoResult r;
  // An entry from an earlier answer; it must be gone after reading, not kept in front of the new
  // ones.
  r.mapinfos.push_back({"stale", "stale", "stale", 99});
  std::string error;
  std::vector<std::string> warnings;
  ASSERT_TRUE(ReadMapInfoResult(R"({"mapinfos": [ {"map": "Surf-Cobalt"},
                                                   {"map": 5, "ipport": null, "user": "12"},
                                                   "junk" ], "extra": true})",
                                r, error, &warnings));
  // The text "junk" still takes a place in the list, as an entry of zero values, so positions
  // match the answer.
  ASSERT_EQ(r.mapinfos.size(), 3u);
  EXPECT_EQ(r.mapinfos[0].map, "Surf-Cobalt");
  EXPECT_EQ(r.mapinfos[0].ipport, "");
  EXPECT_EQ(r.mapinfos[0].user, 0);
  EXPECT_EQ(r.mapinfos[1].map, "");
  EXPECT_EQ(r.mapinfos[1].user, 0);
  EXPECT_EQ(r.mapinfos[2].server, "");
  // Only values of a wrong type are reported. The null ipport, the absent fields and the unknown
  // "extra" pass silently, and the text "12" is not converted to a number.
  const std::vector<std::string> expected = {"mapinfos[1].map is not a string", "mapinfos[1].user is not an integer",
                                             "mapinfos[2] is not an object"};
  EXPECT_EQ(warnings, expected);
}

TEST(MapInfoResult, EmptyOrAbsentListMeansEveryServerIsFull) {
  for (const char* text : {R"({"mapinfos": []})", "{}", R"({"mapinfos": null})"}) {
    MapInfoResult r;
    // Starts with one entry, so an empty result means the list was really cleared.
    r.mapinfos.resize(1);
    std::string error;
    ASSERT_TRUE(ReadMapInfoResult(text, r, error)) << text;
    EXPECT_TRUE(r.mapinfos.empty()) << text;
  }
}

TEST(MapInfoResult, TextThatIsNoObjectIsAnError) {
  // Covers an empty body, an HTML error page, a JSON array and JSON cut off in the middle. Unlike
  // an empty list, these return false with an error text, so a caller can tell a failed lookup
  // from full servers.
  for (const char* text : {"", "<html>502</html>", "[1, 2]", R"({"mapinfos": [)"}) {
    MapInfoResult r;
    std::string error;
    EXPECT_FALSE(ReadMapInfoResult(text, r, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
    EXPECT_TRUE(r.mapinfos.empty());
  }
}

}  // namespace
