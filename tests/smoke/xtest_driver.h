#pragma once
// The X server's test extension (XTEST) as a player's hands: its own connection to the display,
// the pointer, the left button, keys, and the screen's pixels. No Xlib type or macro leaks out of
// here (Xlib's names collide with the game's).
#include <memory>
#include <string>

namespace vn::test_smoke {

class XTestDriver {
 public:
  explicit XTestDriver(const std::string& display);
  ~XTestDriver();
  XTestDriver(const XTestDriver&) = delete;
  XTestDriver& operator=(const XTestDriver&) = delete;

  // Connected, and the server has the extension.
  bool ok() const;
  // Gives the keyboard to the X window of an SDL window, as a window manager does when a window is
  // clicked (the test's display has none).
  void Focus(void* sdlWindow);
  void MoveTo(int x, int y);
  void LeftButton(bool down);
  // A key by its keysym name ("w", "Escape").
  void Key(const char* keysymName, bool down);
  // Presses and releases a spare key that is given `keysym` for the moment: how a keyboard layout
  // with that character on it sends it. Unicode keysyms (0x1000000 + code point) carry any
  // character.
  void TypeKeysym(unsigned long keysym);
  static unsigned long KeysymNamed(const char* name);
  // Mean brightness (0..1) of the screen's box [x, x+w) x [y, y+h), y from the top; -1 when it
  // cannot be read.
  float Brightness(int x, int y, int w, int h);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vn::test_smoke
