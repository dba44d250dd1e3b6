#pragma once
// What the in-level session hands to the room's chat. The chat panel of the level derives from
// ChatLink and puts itself in `i` when it wakes; without one (a scene with no chat) lines are dropped.
#include <string>

#include "platform/object.h"

namespace vn {

// The kinds of chat line, each with its own look.
enum class ChatKind { Info, Msg, King, Notification };

class ChatLink : public Component {
 public:
  static inline Ref<ChatLink> i;
  // A line from the room. `text` and `nick` came from the server: the panel escapes them before
  // they reach rich text. `numb` is the server's running number of the message ("" when none).
  virtual void AddChat(ChatKind kind, const std::string& text, const std::string& nick,
                       const std::string& numb) = 0;
};

}  // namespace vn
