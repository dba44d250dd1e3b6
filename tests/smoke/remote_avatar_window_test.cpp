// Other players in the game's window, on a virtual display of the test's own: avatars made from the
// level shell's template stand in a real map in front of the camera; their bodies are drawn in
// their colour, their name tags over their heads facing the camera and smaller with distance, a tag
// behind the camera and a hidden avatar not at all; and chat lines from the room show in the chat
// panel, a long one going on below itself inside the panel.
#include <stb/stb_image.h>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/common/game_session.h"
#include "app/window_front.h"
#include "online/chat_canvas.h"
#include "online/network_player.h"
#include "platform/engine.h"
#include "platform/instantiate.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "platform/ui_draw.h"
#include "platform/window.h"
#include "session/score_board_manager.h"
#include "smoke/xvfb.h"

using namespace vn;
using vn::test_smoke::Xvfb;
namespace fs = std::filesystem;

namespace {

constexpr Vec3 kBody{0.93f, 0.18f, 0.56f};  // the avatar template's body material

struct Shot {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; }
  // Pixels of the box (in pixels) whose colour passes `test`.
  template <class F>
  int Count(ui_draw::ScreenRect r, F test) const {
    int n = 0;
    for (int y = std::max(0, static_cast<int>(r.min.y)); y < std::min(h, static_cast<int>(r.max.y)); ++y)
      for (int x = std::max(0, static_cast<int>(r.min.x)); x < std::min(w, static_cast<int>(r.max.x)); ++x) {
        const unsigned char* p = At(x, y);
        n += test(Vec3(p[0], p[1], p[2]) / 255.f);
      }
    return n;
  }
};

bool BodyLike(Vec3 c) {
  const float sum = c.r + c.g + c.b;
  if (sum < 0.15f) return false;  // too dark to tell a hue
  return glm::length(c / sum - kBody / (kBody.r + kBody.g + kBody.b)) < 0.08f;
}
bool White(Vec3 c) { return c.r > 0.86f && c.g > 0.86f && c.b > 0.86f; }
// The nick's pink (#ff00ba) of a chat message.
bool Pink(Vec3 c) { return c.r > 0.75f && c.g < 0.35f && c.b > 0.5f; }
// The king's gold.
bool Gold(Vec3 c) { return c.r > 0.8f && c.g > 0.6f && c.b < 0.35f; }
// The dark letters of a chat line on its light background.
bool Dark(Vec3 c) { return c.r < 0.3f && c.g < 0.3f && c.b < 0.3f; }

ui_draw::ScreenRect Around(Vec2 at, float half) { return {at - Vec2(half), at + Vec2(half)}; }

// The window front end of the session, which puts other players into the level once the first run
// is under way and records what the last frame showed of them.
class RoomFront : public app::WindowFront {
 public:
  using WindowFront::WindowFront;
  bool Attach(Engine& engine, Input& input, bool liveInput, std::string& error) override {
    engine_ = &engine;
    return WindowFront::Attach(engine, input, liveInput, error);
  }
  std::optional<float> BeginFrame(float planned) override {
    if (++frame_ == 30) Enter();
    return WindowFront::BeginFrame(planned);
  }
  bool Finish(std::string& error) override {
    // Where the camera looks from in the picture: Finish draws the last frame again.
    view = ui_draw::MainCameraView(Vec2(1280.f, 720.f));
    const bool ok = WindowFront::Finish(error);
    for (Avatar& a : avatars) {
      if (!a.go) continue;
      a.body = a.go->transform().position();
      a.tag = a.go->transform().Find("playerCanvas")->position();
      a.tagRect = ui_draw::LastRect(a.go->transform().Find("playerCanvas")->gameObject());
      a.nickRect = ui_draw::LastRect(a.go->transform().Find("playerCanvas/txtNick")->gameObject());
    }
    if (ChatLink::i && ChatLink::i->transform().children().size() >= 2) {
      const auto& lines = ChatLink::i->transform().children();  // newest first
      chatLine = ui_draw::LastRect(lines[1]->gameObject());
      longLine = ui_draw::LastRect(lines[0]->gameObject());
    }
    if (templ) templateTag = ui_draw::LastRect(templ->transform().Find("playerCanvas")->gameObject());
    if (ScoreBoardManager* sb = ScoreBoardManager::i.get()) {
      if (sb->txtInfo) info = ui_draw::LastRect(sb->txtInfo->gameObject());
      if (sb->txtKingKose) kingCorner = ui_draw::LastRect(sb->txtKingKose->gameObject());
      if (sb->txtKingOrta) kingCentre = ui_draw::LastRect(sb->txtKingOrta->gameObject());
    }
    return ok;
  }

  struct Avatar {
    std::string nick;
    Vec3 offset;  // from the camera: right, up, forward
    bool hidden = false;
    Ref<GameObject> go;
    Vec3 body{0.f}, tag{0.f};
    std::optional<ui_draw::ScreenRect> tagRect, nickRect;
  };
  std::vector<Avatar> avatars{{"Ann", {1.2f, -0.9f, 5.f}},   // near, right of centre
                              {"Bo", {-2.4f, -0.9f, 10.f}},  // twice as far, left
                              {"Cy", {0.f, -0.9f, -4.f}},    // behind the camera
                              {"Di", {-0.2f, -0.9f, 7.f}, true}};
  ui_draw::WorldView view;
  std::optional<ui_draw::ScreenRect> chatLine, longLine, templateTag, info, kingCorner, kingCentre;
  GameObject* templ = nullptr;
  bool entered = false;

 private:
  void Enter() {
    for (Scene* s : engine_->scenes().LoadedScenes())
      for (auto& go : s->objects())
        if (go->name == "RemotePlayer" && !go->transform().parent()) templ = go.get();
    Camera* cam = Camera::main();
    if (!templ || !cam) return;
    const Transform& c = cam->transform();
    // Level with the ground, facing the way the camera looks.
    Vec3 fwd = c.forward();
    fwd.y = 0.f;
    fwd = glm::normalize(fwd);
    const Vec3 right(fwd.z, 0.f, -fwd.x);
    for (Avatar& a : avatars) {
      GameObject* go = Instantiate(*templ, c.position() + right * a.offset.x + Vec3(0, a.offset.y, 0) + fwd * a.offset.z);
      // Facing the camera: its forward (+z) turned to point back along the view.
      go->transform().SetRotation(glm::angleAxis(std::atan2(-fwd.x, -fwd.z), Vec3(0, 1, 0)));
      // The name tag as the session fills it from the player's card (a new avatar hides it until then).
      if (auto* np = go->GetComponent<NetworkPlayer>())
        np->CanvasAyarla(a.nick, "Silver I", 0, 0);
      else
        go->transform().Find("playerCanvas/txtNick")->gameObject().GetComponent<Text>()->text = a.nick;
      if (a.hidden) go->SetActive(false);
      a.go = go;
    }
    if (ChatLink::i) {
      ChatLink::i->AddChat(ChatKind::Msg, "hello room", "Ann", "7");
      // As long as a message the session shows can be, 80 characters, in capitals: wider than the
      // panel.
      ChatLink::i->AddChat(ChatKind::Msg, "THIS LINE IS AS LONG AS A CHAT MESSAGE MAY BE, SO IT HAS TO WRAP INSIDE THE CHAT", "Bo", "8");
    }
    // The banners as the session fills them: a notice, and the last finisher in both king texts.
    if (ScoreBoardManager* sb = ScoreBoardManager::i.get()) {
      if (sb->txtInfo) sb->txtInfo->text = "Server restarts in 5 minutes";
      if (sb->goInfo) sb->goInfo->SetActive(true);
      for (Text* t : {sb->txtKingKose.get(), sb->txtKingOrta.get()})
        if (t) t->text = "Ann";
      if (sb->goTxtKose) sb->goTxtKose->SetActive(true);
      if (sb->goTxtOrta) sb->goTxtOrta->SetActive(true);
    }
    entered = true;
  }
  Engine* engine_ = nullptr;
  int frame_ = 0;
};

TEST(WindowRoom, OtherPlayersShowTheirBodyAndNameTagAndTheChatShowsTheRoomsLine) {
  Xvfb x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  ::setenv("DISPLAY", x.display().c_str(), 1);
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  WindowConfig cfg;
  cfg.width = 1280;
  cfg.height = 720;
  cfg.vsync = false;
  std::string error;
  std::unique_ptr<Window> window = Window::Open(cfg, error);
  ASSERT_TRUE(window) << error;
  ASSERT_EQ(window->drawableWidth(), 1280);
  ASSERT_EQ(window->drawableHeight(), 720);

  const fs::path dir = fs::temp_directory_path() / ("vn_room_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Kept for a person to look at when asked (VELONAUT_KEEP_PICTURE=path).
  const char* keep = std::getenv("VELONAUT_KEEP_PICTURE");
  const fs::path png = keep ? fs::path(keep) : dir / "room.png";
  app::SessionOptions o;
  o.mode = "Parkour";
  o.map = "Highline";
  o.frames = 40;
  o.seed = 3;
  o.screenshot = png.string();
  o.dataDir = (dir / "data").string();
  o.windowWidth = cfg.width;
  o.windowHeight = cfg.height;
  RoomFront front(o, *window);
  std::ostringstream out, err;
  const app::SessionResult r = app::RunSession(o, out, err, &front);
  ASSERT_EQ(r.status, 0) << err.str();
  ASSERT_TRUE(front.entered) << "no avatar template or camera in the level";

  Shot shot;
  int channels = 0;
  unsigned char* data = stbi_load(png.c_str(), &shot.w, &shot.h, &channels, 3);
  ASSERT_NE(data, nullptr) << png;
  shot.rgb.assign(data, data + static_cast<size_t>(shot.w) * shot.h * 3);
  stbi_image_free(data);
  if (!keep) fs::remove_all(dir);

  const auto& ann = front.avatars[0];
  const auto& bo = front.avatars[1];
  const auto& cy = front.avatars[2];
  const auto& di = front.avatars[3];

  // The near body, a little below its middle (the tag hangs above the head), is its colour.
  const auto annBody = ui_draw::PlaceWorldSign(ann.body - Vec3(0, 0.3f, 0), front.view);
  ASSERT_TRUE(annBody);
  const int annPx = shot.Count(Around(annBody->at, 8.f), BodyLike);
  EXPECT_GT(annPx, 200) << "of 256 pixels at the near body's middle";
  const auto boBody = ui_draw::PlaceWorldSign(bo.body - Vec3(0, 0.3f, 0), front.view);
  ASSERT_TRUE(boBody);
  EXPECT_GT(shot.Count(Around(boBody->at, 4.f), BodyLike), 50) << "of 64 pixels at the far body's middle";
  // The hidden avatar draws nothing where it stands, neither body nor tag.
  const auto diBody = ui_draw::PlaceWorldSign(di.body - Vec3(0, 0.3f, 0), front.view);
  ASSERT_TRUE(diBody);
  EXPECT_LT(shot.Count(Around(diBody->at, 6.f), BodyLike), 10) << "a hidden avatar's body";
  EXPECT_FALSE(di.tagRect) << "a hidden avatar's name tag";
  EXPECT_FALSE(front.templateTag) << "the template's name tag";
  EXPECT_FALSE(cy.tagRect) << "a name tag behind the camera";

  // The near tag sits over the near head, facing the camera (upright on the screen); its nick shows
  // as light text on its dark background, and the box beside it has none.
  ASSERT_TRUE(ann.tagRect);
  ASSERT_TRUE(ann.nickRect);
  const auto annTag = ui_draw::PlaceWorldSign(ann.tag, front.view);
  ASSERT_TRUE(annTag);
  EXPECT_NEAR(ann.tagRect->center().x, annTag->at.x, 1.f);
  EXPECT_NEAR(ann.tagRect->center().y, annTag->at.y, 1.f);
  EXPECT_LT(ann.tagRect->max.y, annBody->at.y) << "the tag is above the body";
  // 240 x 56 units at 0.006 m a unit, seen from 5 m: about 1.44 m by 0.34 m.
  const float annMetrePx = annTag->pixelsPerMetre;
  EXPECT_NEAR(ann.tagRect->size().x, 1.44f * annMetrePx, 2.f);
  EXPECT_NEAR(ann.tagRect->size().y, 0.336f * annMetrePx, 2.f);
  const int nickPx = shot.Count(*ann.nickRect, White);
  EXPECT_GT(nickPx, 30) << "the nick's letters";
  ui_draw::ScreenRect beside = *ann.tagRect;
  const float shift = beside.size().x + 10.f;
  beside.min.x += shift;
  beside.max.x += shift;
  EXPECT_LT(shot.Count(beside, White), nickPx / 4) << "beside the tag";

  // Twice as far, half as large.
  ASSERT_TRUE(bo.tagRect);
  EXPECT_NEAR(bo.tagRect->size().x / ann.tagRect->size().x, 0.5f, 0.04f);

  // The room's line in the chat panel: the nick in its pink.
  ASSERT_TRUE(front.chatLine) << "no chat line drawn";
  EXPECT_LT(front.chatLine->center().x, 640.f) << "the chat is on the left";
  EXPECT_GT(front.chatLine->center().y, 360.f) << "in the lower half";
  EXPECT_GT(shot.Count(*front.chatLine, Pink), 20) << "the nick's pink letters";
  // The long line above it goes on below itself: a line taller than the short one by a line of
  // text, letters below the height of one line, and the short line starts under it.
  ASSERT_TRUE(front.longLine) << "the long chat line was not drawn";
  EXPECT_GT(front.longLine->size().y, 1.5f * front.chatLine->size().y) << "the long line did not grow";
  EXPECT_LE(front.longLine->max.y, front.chatLine->min.y + 0.5f) << "the lines overlap";
  ui_draw::ScreenRect secondRow = *front.longLine;
  secondRow.min.y += front.chatLine->size().y;
  EXPECT_GT(shot.Count(secondRow, Dark), 20) << "no letters on the wrapped line";
  EXPECT_GT(shot.Count(*front.longLine, Pink), 20) << "the long line's nick";

  // The notice under the timer, the king in the corner and across the middle.
  ASSERT_TRUE(front.info && front.kingCorner && front.kingCentre) << "a banner was not drawn";
  EXPECT_GT(shot.Count(*front.info, White), 60) << "the notice's letters";
  EXPECT_LT(front.info->center().y, 200.f) << "the notice is near the top";
  EXPECT_GT(shot.Count(*front.kingCorner, Gold), 20) << "the king's nick in the corner";
  // Top right, under the score: the minimap and the quests hold the top left.
  EXPECT_GT(front.kingCorner->center().x, 960.f);
  EXPECT_LT(front.kingCorner->center().y, 130.f);
  EXPECT_GT(shot.Count(*front.kingCentre, Gold), 60) << "the king's nick in the middle";
  EXPECT_NEAR(front.kingCentre->center().x, 640.f, 2.f);
}

}  // namespace
