#pragma once
// The game's window: an SDL2 window with an OpenGL 3.3 core context, v-sync, high-DPI drawable,
// fullscreen on request, and its events turned into the input model's events. No SDL or GL type
// appears here; the UI drawing reaches the native handles through the small hooks at the end.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/input.h"

namespace vn {

struct PointerState;

struct WindowConfig {
  std::string title = "Velonaut";
  int width = 1280, height = 720;  // in screen points; the drawable may hold more pixels (high DPI)
  bool fullscreen = false;
  bool vsync = true;
};

// What happened on the window since the last poll, besides the input it carries.
struct WindowEvents {
  bool quit = false;             // closed by the player or the system
  bool toggleFullscreen = false; // F11
  std::vector<InputEvent> input; // in the input model's terms (pixels, y up)
};

class Window {
 public:
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Opens the window and its context; nullptr and a one-line reason when there is no display or
  // the display has no OpenGL 3.3 core.
  static std::unique_ptr<Window> Open(const WindowConfig& config, std::string& error);

  // Takes every pending event. Key repeats are left out (a held key is held).
  WindowEvents Poll();
  void Present();
  // Blocks until every drawing command given so far has been carried out.
  void WaitForGpu();

  void SetFullscreen(bool on);
  bool fullscreen() const { return fullscreen_; }
  // The cursor as the game asks for it: locked (hidden, relative motion) or free.
  void ApplyCursor(CursorLockMode mode, bool visible);
  // Under a touch control scheme the left mouse button plays as a finger even while the cursor is
  // locked; with the cursor free it always does.
  void SetMouseTouches(bool on) { mouseTouches_ = on; }

  // The drawable in pixels, and pixels per inch of the display (0 when the display does not say).
  int drawableWidth() const;
  int drawableHeight() const;
  float dpi() const;
  // The renderer's name as the driver reports it (e.g. "llvmpipe (LLVM 15.0.6, 256 bits)").
  const std::string& rendererName() const { return renderer_; }

  // Reads the last drawn frame back: rows top first, RGB, drawableWidth() * drawableHeight() * 3.
  std::vector<unsigned char> ReadPixels() const;

  // ---- for the UI drawing: the native window and context (SDL_Window*, SDL_GLContext), and a
  // hook that sees every raw event (a const SDL_Event*) before the game does; it returns true when
  // it took the event (typing into a field), which then does not reach the game's input.
  void* nativeWindow() const { return window_; }
  void* glContext() const { return context_; }
  void SetRawEventHook(std::function<bool(const void* sdlEvent)> hook) { rawHook_ = std::move(hook); }
  // Drawn after the 3D pass of every frame, before it is shown: where the UI draws itself.
  void SetOverlay(std::function<void(int drawableWidth, int drawableHeight)> draw) { overlay_ = std::move(draw); }
  void DrawOverlay() {
    if (overlay_) overlay_(drawableWidth(), drawableHeight());
  }
  // The window of this process while one is open, for the modules that draw into it.
  static Window* Current();

 private:
  Window() = default;
  void* window_ = nullptr;
  void* context_ = nullptr;
  bool fullscreen_ = false;
  bool relative_ = false;
  bool mouseTouches_ = false;
  std::unique_ptr<PointerState> pointer_;
  std::map<int, void*> controllers_;  // the open game controllers (SDL_GameController*) by SDL's id
  std::string renderer_;
  std::function<bool(const void*)> rawHook_;
  std::function<void(int, int)> overlay_;
};

}  // namespace vn
