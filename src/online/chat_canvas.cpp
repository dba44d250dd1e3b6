#include "online/chat_canvas.h"

#include <algorithm>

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
// so that a scroll view around it can scroll to the older ones.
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
  const std::vector<ChatTextItem*> lines = Lines();
  for (size_t k = 0; k < lines.size(); ++k) {
    const Vec2 want(top.x, top.y - static_cast<float>(k) * lineHeight);
    if (auto* rt = lines[k]->GetComponent<RectTransform>()) {
      if (rt->anchoredPosition() != want) rt->SetAnchoredPosition(want);
    } else if (Vec2(lines[k]->transform().localPosition()) != want) {
      lines[k]->transform().SetLocalPosition(Vec3(want, lines[k]->transform().localPosition().z));
    }
  }
  if (auto* rt = GetComponent<RectTransform>()) {
    const float h = static_cast<float>(lines.size()) * lineHeight - top.y;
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
