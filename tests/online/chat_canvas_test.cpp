// The room's chat panel: the look of each kind of line, outside text that can never open a tag,
// newest-first order, the ten-second life of a line, the flood limit, and the panel as the level
// shell ships it.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/common/sim.h"
#include "online/chat_canvas.h"
#include "platform/engine.h"
#include "platform/registry.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "session/score_board_manager.h"
#include "support/scene_objects.h"

using namespace vn;

namespace {

Color Hex(unsigned rgba) {
  return Color{((rgba >> 24) & 0xff) / 255.f, ((rgba >> 16) & 0xff) / 255.f, ((rgba >> 8) & 0xff) / 255.f,
               (rgba & 0xff) / 255.f};
}
const Color kBase{0.1f, 0.1f, 0.1f, 1.f};
const Color kPink = Hex(0xff00baff), kBlack = Hex(0x000000ff), kGreen = Hex(0x18ff00ff), kBlue = Hex(0x0066ffff),
            kGold = Hex(0xffcd00ff);

struct Shade {
  std::string text;
  Color color;
};

// What the text widget shows of a line: its runs, with neighbours of one colour joined.
std::vector<Shade> Shown(const std::string& markup) {
  std::vector<Shade> out;
  for (const TextRun& r : ParseRichText(markup, kBase, 14)) {
    EXPECT_FALSE(r.bold) << markup;
    EXPECT_EQ(r.size, 14) << markup;
    if (!out.empty() && out.back().color == r.color)
      out.back().text += r.text;
    else
      out.push_back({r.text, r.color});
  }
  return out;
}

void ExpectShown(const std::string& what, const std::string& markup, const std::vector<Shade>& want) {
  const std::vector<Shade> got = Shown(markup);
  ASSERT_EQ(got.size(), want.size()) << what << ": " << markup;
  for (size_t k = 0; k < got.size(); ++k) {
    EXPECT_EQ(got[k].text, want[k].text) << what << ", run " << k << ": " << markup;
    EXPECT_EQ(got[k].color, want[k].color) << what << ", run " << k << ": " << markup;
  }
}

TEST(ChatLine, EachKindHasItsLabelAndColours) {
  const struct {
    ChatKind kind;
    const char *text, *nick, *numb;
    std::string markup;
    std::vector<Shade> shown;
  } cases[] = {
      {ChatKind::Msg, "hi", "Ann", "7", "<color=#ff00baFF>Ann</color><color=#000000ff>#7:</color> hi",
       {{"Ann", kPink}, {"#7:", kBlack}, {" hi", kBase}}},
      {ChatKind::Msg, "no number", "Bo", "", "<color=#ff00baFF>Bo</color><color=#000000ff>#:</color> no number",
       {{"Bo", kPink}, {"#:", kBlack}, {" no number", kBase}}},
      {ChatKind::Info, "3 players online", "", "", "<color=#18ff00FF>Info:</color>3 players online",
       {{"Info:", kGreen}, {"3 players online", kBase}}},
      {ChatKind::King, "Ann", "", "", "<color=#FFCD00FF>New King:</color> Ann", {{"New King:", kGold}, {" Ann", kBase}}},
      {ChatKind::Notification, " Room code to join: 4412", "", "",
       "<color=#0066ffff>Notification:</color> Room code to join: 4412",
       {{"Notification:", kBlue}, {" Room code to join: 4412", kBase}}},
  };
  for (const auto& c : cases) {
    const std::string line = ChatCanvas::LineText(c.kind, c.text, c.nick, c.numb);
    EXPECT_EQ(line, c.markup);
    ExpectShown(c.markup, line, c.shown);
  }
}

// A hostile room: nicks and messages full of tags, half tags and entities. Every character shows as
// sent, in the colour of its place in the line; nothing the server sent changes a colour, a size or
// the weight, or closes the line's own tags early.
TEST(ChatLine, TextFromTheRoomNeverOpensOrClosesATag) {
  const char* hostile[] = {
      "<color=#00ff00>green</color>",
      "</color><color=#ffffff>",
      "<b>bold",
      "<size=300>huge</size>",
      "<color=",
      "<color=red",
      "</color>",
      "</b></size></color>",
      "<<color=red>>",
      "&lt;color=red>",
      "&amp;lt;",
      "a < b & c > d",
      "<",
      "<color=#ff00baFF>Ann</color><color=#000000ff>#7:</color> fake",
  };
  for (const char* h : hostile) {
    ExpectShown("nick", ChatCanvas::LineText(ChatKind::Msg, "hi", h, "7"),
                {{h, kPink}, {"#7:", kBlack}, {" hi", kBase}});
    ExpectShown("message", ChatCanvas::LineText(ChatKind::Msg, h, "Ann", "7"),
                {{"Ann", kPink}, {"#7:", kBlack}, {std::string(" ") + h, kBase}});
    ExpectShown("number", ChatCanvas::LineText(ChatKind::Msg, "hi", "Ann", h),
                {{"Ann", kPink}, {std::string("#") + h + ":", kBlack}, {" hi", kBase}});
    ExpectShown("info", ChatCanvas::LineText(ChatKind::Info, h, "", ""), {{"Info:", kGreen}, {h, kBase}});
    ExpectShown("king", ChatCanvas::LineText(ChatKind::King, h, "", ""),
                {{"New King:", kGold}, {std::string(" ") + h, kBase}});
    ExpectShown("notification", ChatCanvas::LineText(ChatKind::Notification, h, "", ""),
                {{"Notification:", kBlue}, {h, kBase}});
  }
}

// A panel with a placeholder line the designer left in it and the line template beside it.
constexpr const char* kPanel = R"({ "objects": [
  { "name": "HUD", "components": [ { "type": "Canvas" } ], "children": [
    { "name": "Chat", "children": [
      { "name": "Lines", "components": [
          { "type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "sizeDelta": [0, 0] },
          { "type": "ChatCanvas", "chatTextItem": "Template", "maxLines": 4, "lineHeight": 30 } ],
        "children": [ { "name": "Placeholder", "components": [ { "type": "Text", "text": "lorem ipsum" } ] } ] },
      { "name": "Template", "active": false, "position": [5, -2, 0], "components": [
          { "type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0, 1], "sizeDelta": [0, 28] },
          { "type": "Text", "text": "template", "fontSize": 20 },
          { "type": "ChatTextItem", "chatText": "Template" } ] } ] } ] } ] })";

class ChatPanel : public ::testing::Test {
 protected:
  static constexpr float kFrame = 0.25f;
  void SetUp() override {
    RegisterPlatformComponents(ComponentRegistry::Global());
    RegisterChatComponents(ComponentRegistry::Global());
    ASSERT_NE(engine.scenes().LoadSceneFromJson("level", kPanel, LoadSceneMode::Single), nullptr);
    engine.Run(1, kFrame);
    panel = ChatCanvas::i.get();
    ASSERT_NE(panel, nullptr);
  }
  // The texts of the lines the panel holds, top first.
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (Transform* t : panel->transform().children())
      if (!t->gameObject().destroyed())
        if (auto* txt = t->gameObject().GetComponent<Text>()) out.push_back(txt->text);
    return out;
  }
  static std::string Msg(const std::string& text) { return ChatCanvas::LineText(ChatKind::Msg, text, "Ann", "7"); }

  Engine engine;
  ChatCanvas* panel = nullptr;
};

TEST_F(ChatPanel, TheNewestLineIsOnTopAndEachGoesTenSecondsAfterItCame) {
  EXPECT_EQ(ChatLink::i.get(), panel) << "the panel is the level's chat link";
  EXPECT_TRUE(Texts().empty()) << "the placeholder line is gone once the panel wakes";

  ChatLink::i->AddChat(ChatKind::Msg, "first", "Ann", "7");
  engine.Run(20, kFrame);  // 5 s
  ChatLink::i->AddChat(ChatKind::Msg, "second", "Ann", "7");
  ChatLink::i->AddChat(ChatKind::King, "Bo", "", "");
  EXPECT_EQ(Texts(), (std::vector<std::string>{ChatCanvas::LineText(ChatKind::King, "Bo", "", ""), Msg("second"),
                                               Msg("first")}));
  engine.Run(1, kFrame);
  // Stacked from the template's place down, a line height apart; the content is as tall as they are.
  const auto& kids = panel->transform().children();
  ASSERT_EQ(kids.size(), 3u);
  for (size_t k = 0; k < kids.size(); ++k) {
    EXPECT_EQ(kids[k]->localPosition(), Vec3(5.f, -2.f - 30.f * static_cast<float>(k), 0.f)) << "line " << k;
    EXPECT_TRUE(kids[k]->gameObject().activeSelf()) << "line " << k;
  }
  EXPECT_FLOAT_EQ(panel->GetComponent<RectTransform>()->sizeDelta.y, 92.f);
  EXPECT_FALSE(engine.Find("HUD/Chat/Template")) << "the template stays hidden";

  // The first line came at 0.25 s, the others at 5.25 s.
  engine.Run(20, kFrame);  // 10.5 s
  EXPECT_EQ(Texts(), (std::vector<std::string>{ChatCanvas::LineText(ChatKind::King, "Bo", "", ""), Msg("second")}));
  engine.Run(18, kFrame);  // 15 s: the later two still there
  EXPECT_EQ(Texts().size(), 2u);
  engine.Run(2, kFrame);  // 15.5 s
  EXPECT_TRUE(Texts().empty());
  EXPECT_FLOAT_EQ(panel->GetComponent<RectTransform>()->sizeDelta.y, 2.f);
}

TEST_F(ChatPanel, AFloodKeepsOnlyTheNewestLines) {
  for (int k = 0; k < 10; ++k) ChatLink::i->AddChat(ChatKind::Msg, "line " + std::to_string(k), "Ann", "7");
  EXPECT_EQ(panel->Lines().size(), 4u) << "what the panel counts at once";
  engine.Run(1, kFrame);
  EXPECT_EQ(Texts(), (std::vector<std::string>{Msg("line 9"), Msg("line 8"), Msg("line 7"), Msg("line 6")}));
}

TEST_F(ChatPanel, WithoutATemplateALineIsDroppedAndTheLevelGoesOn) {
  panel->chatTextItem = nullptr;
  ChatLink::i->AddChat(ChatKind::Info, "lost", "", "");
  engine.Run(1, kFrame);
  EXPECT_TRUE(Texts().empty());
}

TEST_F(ChatPanel, TheLinkIsEmptyOnceThePanelIsGone) {
  engine.Destroy(&panel->gameObject());
  engine.Run(1, kFrame);
  EXPECT_FALSE(ChatLink::i);
  EXPECT_FALSE(ChatCanvas::i);
}

// A panel 400 units wide whose line template is one line of 20-unit text high (28 with its
// margin), in a level where every character is 10 units wide: 40 characters to a line.
constexpr const char* kWidePanel = R"({ "objects": [
  { "name": "HUD", "components": [ { "type": "Canvas" } ], "children": [
    { "name": "Chat", "components": [
        { "type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "sizeDelta": [400, 300] } ],
      "children": [
      { "name": "Lines", "position": [0, 300, 0], "components": [
          { "type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0, 1], "sizeDelta": [0, 0] },
          { "type": "ChatCanvas", "chatTextItem": "Template", "lineHeight": 30 } ] },
      { "name": "Template", "active": false, "position": [0, 300, 0], "components": [
          { "type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0, 1], "sizeDelta": [0, 28] },
          { "type": "Text", "text": "", "fontSize": 20, "horizontalOverflow": "Wrap" },
          { "type": "ChatTextItem", "chatText": "Template" } ] } ] } ] } ] })";

float TenEach(const TextRun&, std::string_view t) {
  float n = 0;
  for (unsigned char c : t)
    if ((c & 0xC0) != 0x80) n += 10;
  return n;
}

// Where a line of the panel sits: its top and its height, in the panel's units.
struct Row {
  float top, height;
};
Row RowOf(const GameObject& line) {
  const RectTransform* rt = line.GetComponent<RectTransform>();
  return {rt->anchoredPosition().y, rt->sizeDelta.y};
}

// A line longer than the panel is wide goes on below itself inside the panel, and the line grows by
// the lines its text takes, so that the older lines under it move down instead of being drawn over.
TEST(ChatWrap, ALongLineTakesMoreLinesInsideThePanelAndTheOlderOnesMoveDown) {
  const auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int k = 0; k < n; ++k) out += s;
    return out;
  };
  const std::string words80 = repeat("abcdefghi ", 8);
  ASSERT_EQ(words80.size(), 80u);
  const struct {
    const char* what;
    std::string msg;
    bool wrap;
    int lines;
  } cases[] = {
      {"a short line", "hi", true, 1},
      // "Ann#7: " and 80 characters: 87 characters, broken at spaces into 37, 40 and 10.
      {"an 80-character line", words80, true, 3},
      // The break goes at the space after the nick's number, then the word breaks where it must.
      {"one word longer than the panel", std::string(90, 'x'), true, 4},
      // 47 characters: 40 on the first line, however the nick ends.
      {"Chinese breaks between any two characters", repeat("加载中", 13) + "加", true, 2},
      {"a template that runs on past the edge", words80, false, 1},
  };
  SetTextMeasure(TenEach);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RegisterPlatformComponents(ComponentRegistry::Global());
    RegisterChatComponents(ComponentRegistry::Global());
    Engine engine;
    ASSERT_NE(engine.scenes().LoadSceneFromJson("level", kWidePanel, LoadSceneMode::Single), nullptr);
    engine.Run(1, 0.25f);
    ChatCanvas* panel = ChatCanvas::i.get();
    ASSERT_NE(panel, nullptr);
    GameObject* tmpl = vn::testing::AnyObject(engine, "Template");
    ASSERT_NE(tmpl, nullptr);
    tmpl->GetComponent<Text>()->horizontalOverflow =
        c.wrap ? HorizontalWrapMode::Wrap : HorizontalWrapMode::Overflow;
    const std::string& msg = c.msg;
    panel->AddChat(ChatKind::Msg, "older", "Bo", "6");
    panel->AddChat(ChatKind::Msg, msg, "Ann", "7");
    engine.Run(1, 0.25f);
    const std::vector<ChatTextItem*> lines = panel->Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->chatText->text, ChatCanvas::LineText(ChatKind::Msg, msg, "Ann", "7")) << "the text is as sent";
    const Row newer = RowOf(lines[0]->gameObject()), older = RowOf(lines[1]->gameObject());
    const float extra = 20.f * static_cast<float>(c.lines - 1);
    EXPECT_FLOAT_EQ(newer.top, 0.f) << "the newest line starts where the template does";
    EXPECT_FLOAT_EQ(newer.height, 28.f + extra);
    EXPECT_FLOAT_EQ(older.top, -(30.f + extra)) << "the older line starts below all of the newer one";
    EXPECT_FLOAT_EQ(older.height, 28.f);
    EXPECT_GE(newer.top - newer.height, older.top) << "the lines overlap (y is up)";
    EXPECT_FLOAT_EQ(lines[0]->GetComponent<RectTransform>()->size().x, 400.f) << "as wide as the panel";
    EXPECT_FLOAT_EQ(panel->GetComponent<RectTransform>()->sizeDelta.y, 60.f + extra) << "the content holds both";
  }
  SetTextMeasure(nullptr);
}

// The level shell as it ships: its chat panel takes lines from the link, its input is where the
// session looks for it, and the avatar template has every part the remote players drive.
TEST(ShippedChat, TheLevelShellHasThePanelTheInputAndTheAvatarTemplate) {
  sim::RegisterGameComponents();
  Engine engine(EngineConfig{.scenesDir = std::string(VELONAUT_SOURCE_DATA_DIR) + "/scenes"});
  ASSERT_NE(engine.scenes().LoadScene("game2"), nullptr);
  engine.Run(2, 0.25f);

  ASSERT_TRUE(ChatLink::i);
  EXPECT_EQ(&ChatLink::i->gameObject(), engine.Find("HUD/Chat/ChatLines"));
  ChatLink::i->AddChat(ChatKind::Msg, "hi", "Ann", "7");
  engine.Run(1, 0.25f);
  const auto& lines = ChatLink::i->transform().children();
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_NE(lines[0]->gameObject().GetComponent<Text>(), nullptr);
  EXPECT_EQ(lines[0]->gameObject().GetComponent<Text>()->text, ChatCanvas::LineText(ChatKind::Msg, "hi", "Ann", "7"));
  // Offline (no server here) the session keeps the input and its button hidden.
  GameObject* input = vn::testing::AnyObject(engine, "ChatInput");
  GameObject* send = vn::testing::AnyObject(engine, "BtnChatSend");
  ASSERT_TRUE(input && send);
  EXPECT_NE(input->GetComponent<InputField>(), nullptr);
  EXPECT_NE(send->GetComponent<Button>(), nullptr);
  EXPECT_FALSE(input->activeSelf() || send->activeSelf());

  GameObject* tmpl = nullptr;
  for (Scene* s : engine.scenes().LoadedScenes())
    for (auto& go : s->objects())
      if (go->name == "RemotePlayer" && !go->transform().parent()) tmpl = go.get();
  ASSERT_NE(tmpl, nullptr);
  EXPECT_FALSE(tmpl->activeSelf()) << "the template itself is never seen";
  const Transform& t = tmpl->transform();
  for (const char* part : {"playerModel", "playerCanvas", "playerCanvas/goNickbg", "playerCanvas/txtNick",
                           "playerCanvas/imgRank", "goCape", "goPlayerEffect"})
    EXPECT_NE(t.Find(part), nullptr) << part;
  EXPECT_NE(t.Find("playerModel")->gameObject().GetComponent<MeshRenderer>(), nullptr);
  EXPECT_EQ(t.Find("playerModel")->gameObject().GetComponent<MeshRenderer>()->shape, "capsule");
  EXPECT_NE(t.Find("goCape")->gameObject().GetComponent<MeshRenderer>(), nullptr);
  ASSERT_NE(t.Find("playerCanvas")->gameObject().GetComponent<Canvas>(), nullptr);
  EXPECT_EQ(t.Find("playerCanvas")->gameObject().GetComponent<Canvas>()->renderMode, CanvasRenderMode::WorldSpace);
  EXPECT_FALSE(t.Find("playerCanvas/txtNick")->gameObject().GetComponent<Text>()->richText)
      << "a nick is shown as written";
  // The scoreboard's online parts are wired to objects the window draws.
  ScoreBoardManager* sb = ScoreBoardManager::i.get();
  ASSERT_NE(sb, nullptr);
  EXPECT_TRUE(sb->goInfo && sb->txtInfo && sb->m_PnlRankingBox && sb->m_txtRanking && sb->m_txtBestTime &&
              sb->m_lblBesttime && sb->goTxtKose && sb->txtKingKose && sb->goTxtOrta && sb->txtKingOrta);
  // One effect child per effect of the catalogue after "none", all hidden.
  const auto& effects = t.Find("goPlayerEffect")->children();
  EXPECT_EQ(effects.size(), 4u);
  for (Transform* e : effects) EXPECT_FALSE(e->gameObject().activeSelf()) << e->gameObject().name;
}

// The shipped panel: an 80-character message (the most the session shows) goes on below itself
// inside the panel instead of being cut at its edge, and the line under it starts below it.
TEST(ShippedChat, AnEightyCharacterLineWrapsInsideThePanel) {
  SetTextMeasure(nullptr);  // no window: the estimate, 14 units a character at size 28
  sim::RegisterGameComponents();
  Engine engine(EngineConfig{.scenesDir = std::string(VELONAUT_SOURCE_DATA_DIR) + "/scenes"});
  ASSERT_NE(engine.scenes().LoadScene("game2"), nullptr);
  engine.Run(2, 0.25f);
  ChatCanvas* panel = ChatCanvas::i.get();
  ASSERT_NE(panel, nullptr);
  std::string eighty;
  for (int k = 0; k < 8; ++k) eighty += "abcdefghi ";
  panel->AddChat(ChatKind::Msg, "hi", "Bo", "6");
  panel->AddChat(ChatKind::Msg, eighty, "Ann", "7");
  engine.Run(1, 0.25f);
  const std::vector<ChatTextItem*> lines = panel->Lines();
  ASSERT_EQ(lines.size(), 2u);
  const Text* text = lines[0]->chatText.get();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->horizontalOverflow, HorizontalWrapMode::Wrap) << "the line's text wraps";
  const RectTransform* chat = engine.Find("HUD/Chat")->GetComponent<RectTransform>();
  const float width = lines[0]->GetComponent<RectTransform>()->size().x;
  EXPECT_FLOAT_EQ(width, chat->size().x) << "as wide as the panel";
  // 87 characters of 14 units do not go into one line of 820.
  GameObject* tmpl = vn::testing::AnyObject(engine, "ChatLineTemplate");
  ASSERT_NE(tmpl, nullptr);
  const float oneLine = tmpl->GetComponent<RectTransform>()->sizeDelta.y;
  const Row newer = RowOf(lines[0]->gameObject()), older = RowOf(lines[1]->gameObject());
  EXPECT_FLOAT_EQ(newer.height, oneLine + static_cast<float>(text->fontSize));
  EXPECT_FLOAT_EQ(older.height, oneLine);
  EXPECT_GE(newer.top - newer.height, older.top) << "the lines overlap (y is up)";
}

}  // namespace
