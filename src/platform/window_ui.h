#pragma once
// Puts the UI model on the game's window: a Dear ImGui context on the window's SDL2 and OpenGL 3
// backends, the game's font, the sprites as textures, and every frame the canvases drawn over the
// 3D pass. Clicks and typing the UI takes never reach the game's input.
//
// With `liveInput` off (pictures, replays) the UI still draws but reads no mouse, keys or typing:
// what a recording shows must not depend on where the desk's mouse happens to be.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vn {

class Engine;
class Window;

class WindowUi {
 public:
  ~WindowUi();
  WindowUi(const WindowUi&) = delete;
  WindowUi& operator=(const WindowUi&) = delete;

  // Null with a reason when the UI backends cannot start on this window.
  static std::unique_ptr<WindowUi> Attach(Window& window, Engine& engine, bool liveInput, std::string& error);
  // Pictures drawn at run time (a camera's target texture), asked for before the sprite files: the
  // GL texture of a name, or 0 when it is no such picture.
  void SetTextureSource(std::function<std::uint64_t(std::string_view)> source);

 private:
  WindowUi() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vn
