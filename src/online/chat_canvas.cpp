#include "online/chat_canvas.h"

#include <algorithm>
#include <limits>

#include "online/server_time_anim_sync.h"
#include "platform/engine.h"
#include "platform/instantiate.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace vn {

// ------------------------------------------------------------------------------ ChatTextItem

void ChatTextItem::StartDestroy(float sec) {
  Invoke("_Destroy", sec, [this] { _Destroy(); });
}

void ChatTextItem::_Destroy() {
  GameObject& go = gameObject();
  // Hidden at once, gone at the end of the frame: the panel stops counting it straight away.
  go.SetActive(false);
  engine().Destroy(&go);
}

float ChatTextItem::ExtraHeight() {
  const Text* t = chatText.get();
  if (!t) return 0.f;
  // The text's own rectangle, or the line's when the text fills it.
  const RectTransform* rt = t->GetComponent<RectTransform>();
  if (!rt) rt = GetComponent<RectTransform>();
  const float width = rt ? rt->size().x : std::numeric_limits<float>::max();
  if (t->text != measuredText_ || width != measuredWidth_ || TextMeasureGeneration() != measuredGeneration_) {
    measuredText_ = t->text;
    measuredWidth_ = width;
    measuredGeneration_ = TextMeasureGeneration();
    extra_ = std::max(0.f, PreferredHeight(*t, width) - static_cast<float>(t->fontSize));
  }
  return extra_;
}

// ------------------------------------------------------------------------------ ChatCanvas

void ChatCanvas::Awake() {
  // Whatever the designer left inside (placeholder lines) is not from the room: hidden now, gone
  // once the level runs (the scene is still being built while it wakes).
  for (Transform* t : transform().children()) {
    t->gameObject().SetActive(false);
    placeholders_.emplace_back(&t->gameObject());
  }
  i = this;
  ChatLink::i = this;
}

void ChatCanvas::Start() {
  for (const Ref<GameObject>& p : placeholders_)
    if (GameObject* go = p.get()) engine().Destroy(go);
  placeholders_.clear();
}

void ChatCanvas::OnDestroy() {
  if (i.get() == this) i.Reset();
  if (ChatLink::i.get() == this) ChatLink::i.Reset();
}

std::string ChatCanvas::LineText(ChatKind kind, std::string_view text, std::string_view nick, std::string_view numb) {
  const std::string data = EscapeRichText(text);
  switch (kind) {
    case ChatKind::Notification: return "<color=#0066ffff>Notification:</color>" + data;
    case ChatKind::Info: return "<color=#18ff00FF>Info:</color>" + data;
    case ChatKind::King: return "<color=#FFCD00FF>New King:</color> " + data;
    case ChatKind::Msg:
      return "<color=#ff00baFF>" + EscapeRichText(nick) + "</color><color=#000000ff>#" + EscapeRichText(numb) +
             ":</color> " + data;
  }
  return data;
}

void ChatCanvas::AddChat(ChatKind kind, const std::string& text, const std::string& nick, const std::string& numb) {
  GameObject* tmpl = chatTextItem.get();
  if (!tmpl) {
    log::Error("ChatCanvas: no line template (chatTextItem), chat line dropped, please report to Quennel");
    return;
  }
  // The copy takes the template's layout inside the panel.
  GameObject* line = Instantiate(*tmpl, tmpl->transform().localPosition());
  if (!line) return;
  line->transform().SetParent(&transform(), false);
  line->transform().SetLocalPosition(tmpl->transform().localPosition());
  line->transform().SetAsFirstSibling();
  ChatTextItem* item = line->GetComponent<ChatTextItem>();
  if (!item) item = line->AddComponent<ChatTextItem>();
  if (!item->chatText) item->chatText = line->GetComponentInChildren<Text>(true);
  if (Text* t = item->chatText.get()) t->text = LineText(kind, text, nick, numb);
  item->StartDestroy(DestroyTime);

  // A flood keeps only the newest lines.
  std::vector<ChatTextItem*> lines = Lines();
  for (size_t k = static_cast<size_t>(std::max(maxLines, 1)); k < lines.size(); ++k) lines[k]->_Destroy();
  Layout();
}

std::vector<ChatTextItem*> ChatCanvas::Lines() const {
  std::vector<ChatTextItem*> out;
  for (Transform* t : transform().children()) {
    GameObject& go = t->gameObject();
    if (go.destroyed() || !go.activeSelf()) continue;
    if (auto* item = go.GetComponent<ChatTextItem>()) out.push_back(item);
  }
  return out;
}

void ChatCanvas::LateUpdate() { Layout(); }

// Stacks the lines from the top, newest first, and makes the panel's content as tall as they are
// so that a scroll view around it can scroll to the older ones. A line is as tall as the template
// plus what its wrapped text needs beyond one line, and the next one starts below it.
//
// The template may sit beside the panel rather than in it: what is kept is its place relative to
// its anchors (its anchored position), which means the same in the panel when the anchors match.
void ChatCanvas::Layout() {
  const GameObject* tmpl = chatTextItem.get();
  const RectTransform* tmplRect = tmpl ? tmpl->GetComponent<RectTransform>() : nullptr;
  Vec2 top(0.f);
  if (tmplRect)
    top = tmplRect->anchoredPosition();
  else if (tmpl)
    top = Vec2(tmpl->transform().localPosition());
  const float oneLine = tmplRect ? tmplRect->sizeDelta.y : 0.f;
  // A taller line keeps its top where a one-line one would have it, whatever its pivot.
  const float below = tmplRect ? 1.f - tmplRect->pivot.y : 0.f;
  const std::vector<ChatTextItem*> lines = Lines();
  float down = 0.f;  // from the first line's top to this one's
  for (ChatTextItem* line : lines) {
    const float extra = line->ExtraHeight();
    const Vec2 want(top.x, top.y - down - extra * below);
    if (auto* rt = line->GetComponent<RectTransform>()) {
      if (rt->sizeDelta.y != oneLine + extra) rt->sizeDelta.y = oneLine + extra;
      if (rt->anchoredPosition() != want) rt->SetAnchoredPosition(want);
    } else if (Vec2(line->transform().localPosition()) != want) {
      line->transform().SetLocalPosition(Vec3(want, line->transform().localPosition().z));
    }
    down += lineHeight + extra;
  }
  if (auto* rt = GetComponent<RectTransform>()) {
    const float h = down - top.y;
    if (rt->sizeDelta.y != h) rt->sizeDelta.y = h;
  }
}

void RegisterChatComponents(ComponentRegistry& r) {
  if (r.Find("ChatCanvas")) return;
  r.Register<ChatCanvas>("ChatCanvas")
      .Field("chatTextItem", &ChatCanvas::chatTextItem)
      .Field("DestroyTime", &ChatCanvas::DestroyTime)
      .Field("maxLines", &ChatCanvas::maxLines)
      .Field("lineHeight", &ChatCanvas::lineHeight);
  r.Register<ChatTextItem>("ChatTextItem").Field("chatText", &ChatTextItem::chatText);
  r.Register<ServerTimeAnimSync>("ServerTimeAnimSync").Field("anim", &ServerTimeAnimSync::anim);
}

}  // namespace vn
