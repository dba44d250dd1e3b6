/*
 * Owns the SDL window, its GL context and the opened controllers from Open() to the destructor.
 * Each Poll() first copies the window size and cursor state into the shared PointerState, then
 * drains SDL's queue: the raw hook sees an event first, quit, resize, F11 and controller
 * hot-plugging are handled here, and the rest goes to TranslateEvent(). F11 is only reported, and
 * the mode changes when SetFullscreen() is called. What ApplyCursor() sets in `relative_` affects
 * the translation from the next Poll() on. ReadPixels() reads the back buffer, so it belongs
 * between drawing and Present().
 */
#include "platform/window.h"

#include <GL/glew.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/log.h"
#include "platform/window_events.h"

// Mesa, X11 and SDL keep some allocations until the process ends; the leak check of the sanitizer
// build would fail every windowed run on them. Our own code is still checked.
#ifdef __SANITIZE_ADDRESS__
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer finds this function by its exact name, hence the C linkage outside the
  // namespace. The string holds one pattern per line, so each entry needs its own "leak:" and
  // newline.
  return "leak:libGLX_mesa.so\nleak:libGL.so\nleak:libGLX.so\nleak:libGLdispatch.so\nleak:libX11.so\n"
         "leak:libxcb.so\nleak:libSDL2\nleak:swrast_dri.so\nleak:libgallium\nleak:libLLVM\nleak:libdbus\n"
         "leak:libglapi.so\nleak:libEGL\nleak:libdrm\n";
}
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace vn {

namespace {

SDL_Window* Sdl(void* w) { return static_cast<SDL_Window*>(w); }

Window* current = nullptr;

}  // namespace

std::unique_ptr<Window> Window::Open(const WindowConfig& c, std::string& error) {
  // Only a real display will do: left to itself SDL falls back to drawing off screen, and the
  // player would get a game that runs without showing anything. SDL_VIDEODRIVER still chooses.
  if (!SDL_getenv("SDL_VIDEODRIVER")) {
    const char* x11 = SDL_getenv("DISPLAY");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    // An empty variable counts as unset.
    if ((!x11 || !*x11) && (!wayland || !*wayland)) {
      error = "no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set); run with --headless "
              "to play without one";
      return nullptr;
    }
    // X11 wins when both are set: DISPLAY=":0" beside a Wayland display gives "x11", while an
    // empty DISPLAY gives "wayland".
    SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 && *x11 ? "x11" : "wayland");
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    const char* x11 = SDL_getenv("DISPLAY");
    error = std::string("cannot open the display") + (x11 && *x11 ? std::string(" ") + x11 : std::string()) + " (" +
            SDL_GetError() + "); run with --headless to play without one";
    return nullptr;
  }
  // Controllers are optional: without the subsystem the game plays with keys, mouse and touch.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    log::Warning("window: no game controllers ({})", SDL_GetError());
  // The constructor is private, so make_unique cannot reach it. From here on a failing return
  // destroys `w`, and the destructor copes with a window or context that is still null. `error` is
  // filled before that, while SDL still holds its message.
  std::unique_ptr<Window> w(new Window());
  w->pointer_ = std::make_unique<PointerState>();
  // SDL reads these attributes when it creates the window and the context, so they have to be set
  // before both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (c.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  w->window_ = SDL_CreateWindow(c.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, c.width, c.height, flags);
  if (!w->window_) {
    error = std::string("cannot open a window with OpenGL (") + SDL_GetError() + ")";
    return nullptr;
  }
  w->fullscreen_ = c.fullscreen;
  w->context_ = SDL_GL_CreateContext(Sdl(w->window_));
  if (!w->context_) {
    error = std::string("the display offers no OpenGL 3.3 core context (") + SDL_GetError() + ")";
    return nullptr;
  }
  // Without this flag, older GLEW releases leave some entry points of a core context unloaded.
  glewExperimental = GL_TRUE;
  const GLenum glew = glewInit();
  // GLEW asks GLX for its display even when SDL made the context another way; the calls still load.
  if (glew != GLEW_OK && glew != GLEW_ERROR_NO_GLX_DISPLAY) {
    error = std::string("cannot load OpenGL 3.3 (") + reinterpret_cast<const char*>(glewGetErrorString(glew)) + ")";
    return nullptr;
  }
  // glewInit() can leave a GL error behind on a core context; it is drained here so that a later
  // glGetError() does not report it as its own.
  while (glGetError() != GL_NO_ERROR) {
  }
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  // Compared as one number: 3.2 gives 32 and is refused, 3.3 gives 33 and 4.0 gives 40, and both
  // pass. The function pointer test catches a context whose entry points did not load.
  if (major * 10 + minor < 33 || !glGenVertexArrays) {
    error = "the display offers OpenGL " + std::to_string(major) + "." + std::to_string(minor) + ", the game needs 3.3";
    return nullptr;
  }
  if (const GLubyte* r = glGetString(GL_RENDERER)) w->renderer_ = reinterpret_cast<const char*>(r);
  if (c.vsync && SDL_GL_SetSwapInterval(1) != 0) log::Warning("window: no v-sync ({})", SDL_GetError());
  if (!c.vsync) SDL_GL_SetSwapInterval(0);
  // Set last, so Current() does not hand out a window that failed to open.
  current = w.get();
  log::Info("window: {}x{} pixels, OpenGL {}.{} on {}", w->drawableWidth(), w->drawableHeight(), major, minor,
            w->renderer_);
  return w;
}

Window* Window::Current() { return current; }

// Teardown runs from the inside out: cursor mode, controllers and context go before the window,
// and SDL itself last. `current` is cleared only if it is this window, so destroying an older one
// leaves a newer one registered.
Window::~Window() {
  if (current == this) current = nullptr;
  if (relative_) SDL_SetRelativeMouseMode(SDL_FALSE);
  for (auto& [id, pad] : controllers_) SDL_GameControllerClose(static_cast<SDL_GameController*>(pad));
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) SDL_DestroyWindow(Sdl(window_));
#ifndef __SANITIZE_ADDRESS__
  SDL_Quit();
#endif
  // (The sanitizer build keeps the video driver loaded to the end: once SDL unloads the GL driver,
  // the leak check can no longer tell the driver's own leftovers from ours.)
}

int Window::drawableWidth() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(Sdl(window_), &w, &h);
  return w;
}
int Window::drawableHeight() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(Sdl(window_), &w, &h);
  return h;
}

float Window::dpi() const {
  float ddpi = 0.f;
  const int display = SDL_GetWindowDisplayIndex(Sdl(window_));
  if (display < 0 || SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) != 0) return 0.f;
  // Points to pixels: a high-DPI drawable has more pixels per inch than the display reports in points.
  int ww = 0, wh = 0;
  SDL_GetWindowSize(Sdl(window_), &ww, &wh);
  const int dw = drawableWidth();
  // For example, 96 dots per inch with a window 1280 points wide and a drawable of 2560 pixels
  // gives 96 * 2560 / 1280 = 192. If either width is unknown, the display's own figure is
  // returned.
  return ww > 0 && dw > 0 ? ddpi * static_cast<float>(dw) / static_cast<float>(ww) : ddpi;
}

WindowEvents Window::Poll() {
  WindowEvents out;
  // TranslateEvent() scales positions by these sizes, so they must be current before the first
  // event is read.
  SDL_GetWindowSize(Sdl(window_), &pointer_->windowWidth, &pointer_->windowHeight);
  pointer_->drawableWidth = drawableWidth();
  pointer_->drawableHeight = drawableHeight();
  pointer_->relative = relative_;
  pointer_->mouseTouches = mouseTouches_;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    // An event the hook takes skips the whole switch, including the window and controller cases.
    if (rawHook_ && rawHook_(&e)) continue;
    switch (e.type) {
      case SDL_QUIT: out.quit = true; break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)
        {
          // Refreshed in the middle of the batch too, so that mouse positions later in the same
          // queue are scaled by the new size.
          SDL_GetWindowSize(Sdl(window_), &pointer_->windowWidth, &pointer_->windowHeight);
          pointer_->drawableWidth = drawableWidth();
          pointer_->drawableHeight = drawableHeight();
          out.input.push_back(InputEvent::ScreenEvent(drawableWidth(), drawableHeight(), dpi()));
        }
        break;
      case SDL_KEYDOWN:
        // ToKeyCode() would map F11 like the other function keys, so both its press and its
        // release are kept back here. Holding it down toggles once.
        if (e.key.keysym.sym == SDLK_F11) {
          if (!e.key.repeat) out.toggleFullscreen = true;
          break;
        }
        TranslateEvent(e, *pointer_, out.input);
        break;
      case SDL_KEYUP:
        if (e.key.keysym.sym != SDLK_F11) TranslateEvent(e, *pointer_, out.input);
        break;
      case SDL_CONTROLLERDEVICEADDED:
        // Also sent for the controllers plugged in when the game starts.
        if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) {
          // SDL's added event carries a device index, while later events carry the instance id;
          // the map is keyed by the latter so that they can find the pad.
          const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
          if (controllers_.contains(id)) {
            SDL_GameControllerClose(pad);  // opened twice: SDL counts, we keep one
          } else {
            controllers_[id] = pad;
            // The AddPad() call inside this log line is what registers the pad with the
            // translation. Without it TranslateEvent() would drop the pad's events.
            log::Info("window: controller {} plugged in ({})", AddPad(*pointer_, id),
                      SDL_GameControllerName(pad) ? SDL_GameControllerName(pad) : "unnamed");
          }
        } else {
          log::Warning("window: cannot open a controller ({})", SDL_GetError());
        }
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        TranslateEvent(e, *pointer_, out.input);  // lets go of its buttons first
        // TranslateEvent() has already erased its own entry for the pad; this removes the matching
        // handle so both maps stay in step.
        if (auto it = controllers_.find(e.cdevice.which); it != controllers_.end()) {
          SDL_GameControllerClose(static_cast<SDL_GameController*>(it->second));
          controllers_.erase(it);
          log::Info("window: a controller was unplugged");
        }
        break;
      default: TranslateEvent(e, *pointer_, out.input); break;
    }
  }
  return out;
}

void Window::Present() { SDL_GL_SwapWindow(Sdl(window_)); }

void Window::WaitForGpu() { glFinish(); }

void Window::SetFullscreen(bool on) {
  if (on == fullscreen_) return;
  // On failure `fullscreen_` keeps its old value, so the same request is tried again on the next
  // call.
  if (SDL_SetWindowFullscreen(Sdl(window_), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    log::Warning("window: cannot switch fullscreen ({})", SDL_GetError());
    return;
  }
  fullscreen_ = on;
}

void Window::ApplyCursor(CursorLockMode mode, bool visible) {
  const bool relative = mode == CursorLockMode::Locked;
  if (relative != relative_) {
    // `relative_` records what SDL accepted, not what was asked. After a refusal the next call
    // tries again, and until then the mouse is still read as a position.
    if (SDL_SetRelativeMouseMode(relative ? SDL_TRUE : SDL_FALSE) == 0) relative_ = relative;
  }
  SDL_SetWindowGrab(Sdl(window_), mode == CursorLockMode::Confined ? SDL_TRUE : SDL_FALSE);
  SDL_ShowCursor(visible && !relative_ ? SDL_ENABLE : SDL_DISABLE);
}

std::vector<unsigned char> Window::ReadPixels() const {
  const int w = drawableWidth(), h = drawableHeight();
  std::vector<unsigned char> flipped(static_cast<size_t>(w) * h * 3), rows(flipped.size());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  // Rows are packed without padding. With the default alignment of 4, a drawable 1279 pixels wide
  // would have its 3837-byte rows padded to 3840 and run past the end of `flipped`.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, flipped.data());
  const size_t stride = static_cast<size_t>(w) * 3;
  // GL returns the bottom row first, so row 0 of the result comes from row h - 1, which is 719 for
  // a height of 720.
  for (int y = 0; y < h; ++y)
    std::memcpy(rows.data() + static_cast<size_t>(y) * stride, flipped.data() + static_cast<size_t>(h - 1 - y) * stride,
                stride);
  return rows;
}

}  // namespace vn
