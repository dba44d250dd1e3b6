#pragma once
// The room's chat in a level: one line per thing the room says (an info line, a player's message,
// the new king, a notification), newest on top, each gone after DestroyTime seconds. The panel is
// the level's ChatLink: the in-level session hands it every chat event.
//
// Scene documents:
//   { "type": "ChatCanvas", "chatTextItem": "ChatLineTemplate", "DestroyTime": 10, "maxLines": 30,
//     "lineHeight": 34 }
//   { "type": "ChatTextItem", "chatText": "ChatLineTemplate" }
// The object with the ChatCanvas holds nothing but the lines; the template lives outside it (it is
// kept hidden and copied for every line). The template is one line of text high; a line whose text
// wraps onto more lines is made taller by their height, and the lines below move down.
#include <string>
#include <string_view>
#include <vector>

#include "online/room_links.h"
#include "platform/object.h"

namespace vn {

class Text;
class ComponentRegistry;

// One chat line.
class ChatTextItem : public Component {
 public:
  Ref<Text> chatText;  // rich text: the colours of the line's kind

  // Removes the line `sec` seconds from now (scaled time, like every other timer of the level).
  void StartDestroy(float sec);
  void _Destroy();

  // How much taller than one line of its size the text is, laid out in its own width: a long line
  // wraps onto further lines (when its Text wraps), and the line grows by their height.
  float ExtraHeight();

 private:
  // The last answer, kept while the text, its width and the measure stay the same.
  std::string measuredText_;
  float measuredWidth_ = -1.f;
  int measuredGeneration_ = -1;
  float extra_ = 0.f;
};

class ChatCanvas : public ChatLink {
 public:
  static inline Ref<ChatCanvas> i;

  // Designer fields.
  Ref<GameObject> chatTextItem;  // the line template, kept hidden
  float DestroyTime = 10.f;      // seconds a line stays
  // A room that floods the chat must not pile up objects: beyond this many lines the oldest go at
  // once. The panel shows fewer; the rest scroll.
  int maxLines = 30;
  float lineHeight = 34.f;  // canvas units from one line's top to the next

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void LateUpdate() override;

  void AddChat(ChatKind kind, const std::string& text, const std::string& nick, const std::string& numb) override;

  // The rich text of a line. Everything from the server is escaped first, so no nick or message
  // can open a tag of its own.
  static std::string LineText(ChatKind kind, std::string_view text, std::string_view nick, std::string_view numb);

  // The live lines, newest first.
  std::vector<ChatTextItem*> Lines() const;

 private:
  void Layout();
  std::vector<Ref<GameObject>> placeholders_;
};

// Registers ChatCanvas, ChatTextItem and ServerTimeAnimSync with the scene loader.
void RegisterChatComponents(ComponentRegistry& r);

}  // namespace vn
