// The room's positions read straight from the event's text: the same record as the document path
// on every payload (member order, repeated keys, absent, null and wrongly typed fields, numbers
// written as integers and as fractions, escapes), the same errors, and text that is not JSON refused.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "online/protocol/protocol.h"
#include "support/players_pos_check.h"

namespace vn::testing {
namespace {

using namespace vn::protocol;

// What a reading came to: the ids in order and the fault, or the error.
std::string Outcome(const Read<PlayersPos>& r) {
  // A failed reading has no record to list, so only its error is given. The "error:" start keeps
  // it apart from a reading that succeeded but stopped at a faulty member, which starts with
  // "ids:".
  if (!r) return "error:" + r.error;
  std::string s = "ids:";
  for (size_t i = 0; i < r->entries.size(); ++i) s += (i ? "," : "") + r->entries[i].id;
  // The fault goes after the ids because the entries read before the faulty member are kept. With
  // a good "a" and a "b" that has no id, the outcome is `ids:a fault:b: "id" is missing`, and a
  // "c" after them does not appear.
  if (!r->fault.empty()) s += " fault:" + r->fault;
  return s;
}

// The text is pasted in as it is, neither parsed nor escaped, so broken JSON in `res` reaches the
// reader unchanged. Event("{}") gives `["playersPos",{"res":{}}]`.
std::string Event(const std::string& res) { return R"(["playersPos",{"res":)" + res + "}]"; }

// One payload with the outcome expected of it. The label becomes part of the test's name, so it
// has to be unique in the suite and made of letters, digits or underscores.
struct TextCase {
  const char* label;
  // The whole argument array as text. It is a std::string because some cases are put together at
  // start-up and one holds a NUL byte, at which a C string would end.
  std::string args;
  // Outcome() of the text reader; for text that is not JSON only its start (the byte offset follows).
  std::string want;
};

// GoogleTest finds this overload through the namespace of TextCase, so the two must stay together.
// Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.label; }

class PlayersPosText : public ::testing::TestWithParam<TextCase> {};

// Each payload is checked twice: the text reader against the document path, and its outcome
// against the text written in the table. The second check is needed because two paths that went
// wrong in the same way would still agree with each other.
TEST_P(PlayersPosText, ReadsWhatTheDocumentPathReads) {
  const TextCase& c = GetParam();
  // An EXPECT rather than an ASSERT, so the outcome below is still compared and reported when the
  // two paths differ.
  EXPECT_EQ(PlayersPosDisagreement(c.args), "");
  const std::string got = Outcome(ReadPlayersPosText(c.args));
  // The wanted text itself chooses the comparison. One that ends in "not JSON" is matched as a
  // start, which leaves the offset after it open; all the others, the remaining errors among them,
  // must match to the last character.
  if (c.want.ends_with("not JSON"))
    EXPECT_TRUE(got.starts_with(c.want)) << got;
  else
    EXPECT_EQ(got, c.want);
}

// Nested arrays as the value of an entry's unknown key, `levels` deep: the entry is itself four
// levels down (argument array, payload, "res", entry).
std::string Nested(int levels) {
  // With the four levels around it, 252 arrays make 256 levels, which is accepted, and 253 make
  // 257, which is refused as not JSON. The arrays sit under a key the record does not use, so the
  // pair also shows that skipped values count towards the limit.
  return Event(R"({"k":{"id":"a","deep":)" + std::string(levels, '[') + std::string(levels, ']') + "}}");
}

// Forty members, the sixth one repeated at the end: past the few that are searched one by one.
std::string ManyMembers() {
  // Members p0 to p39 are each written with a comma after them. That is valid only because the
  // repeated p5 follows as the last member and closes the object.
  std::string res = "{";
  for (int k = 0; k < 40; ++k) res += "\"p" + std::to_string(k) + "\":{\"id\":\"p" + std::to_string(k) + "\"},";
  // The repeat has another id, p5b, so the outcome shows which of the two values was kept.
  return Event(res + R"("p5":{"id":"p5b","x":1}})");
}

// The ids expected from ManyMembers(): 40 and not 41, with p5b in the sixth place. The repeat
// replaces the value but keeps the position of the first p5, giving "p4,p5b,p6" and nothing after
// p39.
std::string ManyIds() {
  std::string ids = "ids:";
  for (int k = 0; k < 40; ++k) ids += (k ? "," : "") + (k == 5 ? std::string("p5b") : "p" + std::to_string(k));
  return ids;
}

// Groups follow how far a fault reaches: none, one member, the whole event, the JSON itself. A
// faulty member is judged only after its repeats are settled, so a later good "a" mends an earlier
// bad one. Fields are checked in the reader's order, not the text's: with "pr", "ry" and "x" all
// wrong and "x" written last, the fault names "x". The payload holding "MovingPlatform (2)" needs
// the R"j( delimiter, because its )" would end a plain raw string.
INSTANTIATE_TEST_SUITE_P(
    Payloads, PlayersPosText,
    ::testing::Values(
        // Records.
        TextCase{"MembersKeepTheirOrder",
                 Event(R"({"zz":{"id":"zz","x":1.25,"y":3.0,"z":-7.5,"lx":0,"ly":0.5,"lz":1,"ry":0.7071,"rw":0.7071,"pr":"-"},)"
                       R"j("b":{"id":"b","x":2},"a":{"id":"a","pr":"MovingPlatform (2)"}})j"),
                 "ids:zz,b,a"},
        TextCase{"TheMemberKeyIsNotTheId", Event(R"({"k1":{"id":"bb"}})"), "ids:bb"},
        TextCase{"NullFieldsAreAbsent", Event(R"({"k":{"id":"a","x":null,"ry":null,"pr":null}})"), "ids:a"},
        TextCase{"NumbersAsIntegersAndFractions",
                 Event(R"({"k":{"id":"a","x":1,"y":-0,"z":-0.0,"lx":1E-3,"ly":-1.5e2,"lz":12345678901234567890123,)"
                       R"("ry":3.4028234e38,"rw":1e-400}})"),
                 "ids:a"},
        TextCase{"EscapesInIdsAndPlatformNames",
                 Event(R"({"k":{"id":"a\"b\\c\/d\u00e9\ud83d\ude00\n","pr":"Lift \u0028\t\u0029"},"e":{"id":"é€😀"}})"),
                 "ids:a\"b\\c/d\u00e9\U0001F600\n,\u00e9\u20ac\U0001F600"},
        TextCase{"EscapedKeys", R"(["playersPos",{"r\u0065s":{"k\u0031":{"\u0069d":"a","\u0078":2,"p\u0072":"P"}}}])",
                 "ids:a"},
        TextCase{"ARepeatedMemberKeepsItsFirstPlace",
                 Event(R"({"a":{"id":"a","x":1},"b":{"id":"b"},"a":{"id":"a2","x":2}})"), "ids:a2,b"},
        TextCase{"ARepeatedMemberWrittenWithAnEscape",
                 Event(R"({"ab":{"id":"one"},"c":{"id":"c"},"a\u0062":{"id":"two"}})"), "ids:two,c"},
        TextCase{"ARepeatedFieldCountsItsLastValue",
                 Event(R"({"k":{"id":"first","x":"bad","x":4,"id":"second","pr":7,"pr":"P"}})"), "ids:second"},
        TextCase{"ARepeatedResCountsItsLastValue",
                 R"(["playersPos",{"res":{"a":{"id":"a"}},"res":5,"res":{"b":{"id":"b"}}}])", "ids:b"},
        TextCase{"OtherKeysAndArgumentsAreSkipped",
                 R"(["playersPos",{"t":[1,{"x":"y"}],"res":{"k":{"id":"a","extra":{"deep":[true,false,null,"\u00e9"]},"x":3}},)"
                 R"("after":"z"},7,{"q":[]},"more"])",
                 "ids:a"},
        TextCase{"WhiteSpaceBetweenTokens",
                 " \n[ \"playersPos\" ,\t{ \"res\" : { \"k\" : { \"id\" : \"a\" , \"x\" : 1 } } } ]\r\n ", "ids:a"},
        TextCase{"AnEmptyRoom", Event("{}"), "ids:"},
        TextCase{"ManyMembersOneRepeated", ManyMembers(), ManyIds()},
        TextCase{"NestingUpToTheLimit", Nested(252), "ids:a"},
        // A member that cannot be read ends the list; the ones before it stay.
        TextCase{"AnEntryWithoutId", Event(R"({"a":{"id":"a"},"b":{"x":1},"c":{"id":"c"}})"),
                 "ids:a fault:b: \"id\" is missing"},
        TextCase{"AnIdThatIsNull", Event(R"({"b":{"id":null}})"), "ids: fault:b: \"id\" is not a string (null)"},
        TextCase{"AnIdThatIsANumber", Event(R"({"b":{"id":5}})"), "ids: fault:b: \"id\" is not a string (5)"},
        TextCase{"AComponentAsText", Event(R"({"a":{"id":"a"},"b":{"id":"b","x":"1"}})"),
                 "ids:a fault:b: \"x\" is not a number (\"1\")"},
        TextCase{"AComponentAsTrue", Event(R"({"b":{"id":"b","lz":true}})"), "ids: fault:b: \"lz\" is not a number (true)"},
        TextCase{"AComponentAsAnObject", Event(R"({"b":{"id":"b","rw":{"v":1}}})"),
                 "ids: fault:b: \"rw\" is not a number ({\"v\":1})"},
        TextCase{"AComponentBeyondAFloat", Event(R"({"b":{"id":"b","y":1e300}})"),
                 "ids: fault:b: \"y\" is not a number a float holds (1e+300)"},
        TextCase{"AParentAsANumber", Event(R"({"b":{"id":"b","pr":3}})"), "ids: fault:b: \"pr\" is not a string (3)"},
        TextCase{"TheFirstFaultyFieldInReadingOrder", Event(R"({"b":{"pr":3,"ry":"r","id":"b","x":[]}})"),
                 "ids: fault:b: \"x\" is not a number ([])"},
        TextCase{"AMemberThatIsNoObject", Event(R"({"a":{"id":"a"},"b":7,"c":{"id":"c"}})"),
                 "ids:a fault:b: the payload is not an object (7)"},
        TextCase{"AMemberThatIsALongArray", Event(R"({"b":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20]})"),
                 "ids: fault:b: the payload is not an object ([1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,...)"},
        TextCase{"ALaterRepeatMendsAFaultyMember", Event(R"({"a":{"x":1},"b":{"id":"b"},"a":{"id":"a"}})"), "ids:a,b"},
        TextCase{"ALaterRepeatSpoilsAGoodMember", Event(R"({"a":{"id":"a"},"b":{"id":"b"},"a":null})"),
                 "ids: fault:a: the payload is not an object (null)"},
        // The event as a whole cannot be read.
        TextCase{"NoPayload", R"(["playersPos"])", "error:the payload is not an object (null)"},
        TextCase{"APayloadThatIsANumber", R"(["playersPos",42])", "error:the payload is not an object (42)"},
        TextCase{"APayloadThatIsText", R"(["playersPos","t"])", "error:the payload is not an object (\"t\")"},
        TextCase{"APayloadThatIsAnArray", R"(["playersPos",[1,2]])", "error:the payload is not an object ([1,2])"},
        TextCase{"NoRes", R"(["playersPos",{"id":"a"}])", "error:\"res\" is missing"},
        TextCase{"AResThatIsANumber", R"(["playersPos",{"res":5}])", "error:\"res\" is not an object (5)"},
        TextCase{"AResThatIsNull", R"(["playersPos",{"res":null}])", "error:\"res\" is not an object (null)"},
        TextCase{"AResThatIsAnArray", R"(["playersPos",{"res":[{"id":"a"}]}])",
                 "error:\"res\" is not an object ([{\"id\":\"a\"}])"},
        TextCase{"NoArray", R"({"res":{}})", "error:event data is not an array"},
        TextCase{"ANumberAlone", "9223372036854775808", "error:event data is not an array"},
        TextCase{"ANameThatIsNoText", R"([5,{"res":{}}])", "error:event name is not a string"},
        TextCase{"AnEmptyArray", "[]", "error:event name is not a string"},
        // Not JSON: refused whatever was read before the fault.
        TextCase{"Cut", R"(["playersPos",{"res":{"k":{"id":"a")", "error:event data is not JSON"},
        TextCase{"ATrailingComma", Event(R"({"k":{"id":"a"},})"), "error:event data is not JSON"},
        TextCase{"TextAfterTheArray", Event(R"({"k":{"id":"a"}})") + "]", "error:event data is not JSON"},
        TextCase{"AByteThatIsNoUtf8", Event("{\"k\":{\"id\":\"a\xff\"}}"), "error:event data is not JSON"},
        TextCase{"AnOverlongUtf8", Event("{\"k\":{\"id\":\"\xc0\xaf\"}}"), "error:event data is not JSON"},
        TextCase{"ALoneSurrogate", Event(R"({"k":{"id":"\ud800"}})"), "error:event data is not JSON"},
        TextCase{"ALowSurrogateFirst", Event(R"({"k":{"id":"\udc00\ud800"}})"), "error:event data is not JSON"},
        TextCase{"AnUnknownEscape", Event(R"({"k":{"id":"\x41"}})"), "error:event data is not JSON"},
        TextCase{"AControlByteInText", Event("{\"k\":{\"id\":\"a\tb\"}}"), "error:event data is not JSON"},
        TextCase{"ANulByte", Event(std::string("{\"k\":{\"id\":\"a") + '\0' + "\"}}"), "error:event data is not JSON"},
        TextCase{"ALeadingZero", Event(R"({"k":{"id":"a","x":01}})"), "error:event data is not JSON"},
        TextCase{"AFractionWithoutDigits", Event(R"({"k":{"id":"a","x":1.}})"), "error:event data is not JSON"},
        TextCase{"ANumberWithoutAnInteger", Event(R"({"k":{"id":"a","x":.5}})"), "error:event data is not JSON"},
        TextCase{"APlusSign", Event(R"({"k":{"id":"a","x":+1}})"), "error:event data is not JSON"},
        TextCase{"AnExponentWithoutDigits", Event(R"({"k":{"id":"a","x":1e}})"), "error:event data is not JSON"},
        TextCase{"NotANumber", Event(R"({"k":{"id":"a","x":NaN}})"), "error:event data is not JSON"},
        TextCase{"ANumberBeyondADouble", Event(R"({"k":{"id":"a","x":1e400}})"), "error:event data is not JSON"},
        TextCase{"ABadWordInASkippedValue", Event(R"({"k":{"id":"a","t":tru}})"), "error:event data is not JSON"},
        TextCase{"SingleQuotes", R"(['playersPos',{'res':{}}])", "error:event data is not JSON"},
        TextCase{"NestingBeyondTheLimit", Nested(253), "error:event data is not JSON"},
        TextCase{"NothingAtAll", "", "error:event data is not JSON"},
        TextCase{"OnlyWhiteSpace", "  \n", "error:event data is not JSON"}),
    [](const auto& info) { return std::string(info.param.label); });

// The table above compares only ids and faults, so the numbers themselves are pinned here.
TEST(PlayersPosTextValues, NumbersAreReadAsTheDocumentPathConvertsThem) {
  const auto r = ReadPlayersPosText(
      Event(R"({"k":{"id":"a","x":1,"y":-0,"z":-0.0,"lx":1E-3,"ly":-1.5e2,"lz":12345678901234567890123,)"
            R"("ry":0.1,"rw":1e-400}})"));
  // The record may be used only when the reading succeeded, so the test stops here otherwise and
  // prints the error.
  ASSERT_TRUE(r) << r.error;
  ASSERT_EQ(r->entries.size(), 1u);
  const PositionEntry& e = r->entries[0];
  EXPECT_EQ(e.x, 1.f);
  // Both are dereferenced below, so they must hold a value first. The plain comparisons need no
  // such check, since an empty optional equals no number.
  ASSERT_TRUE(e.y && e.z);
  // Comparing with 0 could not tell the two zeros apart, because -0.0f == 0.0f; only the sign bit
  // shows the difference.
  EXPECT_FALSE(std::signbit(*e.y)) << "an integer -0 is the integer 0";
  EXPECT_TRUE(std::signbit(*e.z)) << "-0.0 is a negative zero";
  // Read as doubles, then made floats, as the document path does.
  EXPECT_EQ(e.lx, static_cast<float>(0.001));
  EXPECT_EQ(e.ly, -150.f);
  // The number has 23 digits and fits no 64-bit integer. It is therefore taken as a double and
  // then rounded to a float, and the expected value goes through the same two steps.
  EXPECT_EQ(e.lz, static_cast<float>(12345678901234567890123.0));
  EXPECT_EQ(e.ry, static_cast<float>(0.1));
  // 1e-400 is smaller than any double can hold and becomes 0 without an error. The other end is
  // treated differently: the table has 1e400 refused as not JSON.
  EXPECT_EQ(e.rw, 0.f);
  // An absent "pr" stays without a value, which is distinct from an empty text and from the "-"
  // that other payloads carry.
  EXPECT_EQ(e.pr, std::nullopt);
}

// The payload is a raw string, so every backslash in it belongs to the JSON and is decoded by the
// reader, while those in the expected texts are decoded by the C++ compiler.
TEST(PlayersPosTextValues, EscapesAreDecoded) {
  const auto r = ReadPlayersPosText(Event(R"({"k":{"id":"a\"b\\c\/\u00e9\ud83d\ude00","pr":"Lift \u0028\t\u0029"}})"));
  ASSERT_TRUE(r) << r.error;
  ASSERT_EQ(r->entries.size(), 1u);
  EXPECT_EQ(r->entries[0].id, "a\"b\\c/\u00e9\U0001F600");
  EXPECT_EQ(r->entries[0].pr, "Lift (\t)");
}

// A whole frame as the bench's stream has it: sixteen players, every field.
TEST(PlayersPosTextValues, AFullRoomFrame) {
  std::string res = "{";
  for (int k = 0; k < 16; ++k) {
    const std::string id = "Pl4yer-" + std::to_string(k) + "_abcdefghijk";
    // The fraction .125 is exact in binary, so x of player 15 is exactly 15.125. Every fifth
    // player (0, 5, 10, 15) stands on a platform and the others send "-", which is why entries 10
    // and 11 are looked at below.
    res += (k ? "," : "") + ("\"" + id + "\":{\"id\":\"" + id + "\",\"x\":" + std::to_string(k) +
                             ".125,\"y\":1.5,\"z\":-3.75,\"lx\":-0.09,\"ly\":0.031,\"lz\":0.071,\"ry\":0.383,\"rw\":0.924,\"pr\":\"" +
                             (k % 5 == 0 ? "MovingPlatform (3)" : "-") + "\"}");
  }
  const std::string args = Event(res + "}");
  EXPECT_EQ(PlayersPosDisagreement(args), "");
  const auto r = ReadPlayersPosText(args);
  ASSERT_TRUE(r) << r.error;
  // Checked with ASSERT because the lines below index up to entry 15.
  ASSERT_EQ(r->entries.size(), 16u);
  EXPECT_EQ(r->entries[15].id, "Pl4yer-15_abcdefghijk");
  EXPECT_EQ(r->entries[15].x, 15.125f);
  EXPECT_EQ(r->entries[10].pr, "MovingPlatform (3)");
  EXPECT_EQ(r->entries[11].pr, "-");
  EXPECT_EQ(r->entries[3].rw, 0.924f);
}

}  // namespace
}  // namespace vn::testing
