#include "platform/window_ui.h"

#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <map>
#include <string>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/sprites.h"
#include "platform/ui_draw.h"
#include "platform/video.h"
#include "platform/window.h"

namespace vn {

struct WindowUi::Impl {
  Window* window = nullptr;
  Engine* engine = nullptr;
  bool live = false;
  ImGuiContext* context = nullptr;
  std::map<std::string, GLuint, std::less<>> textures;  // 0: the sprite has no picture
  Uint64 lastTicks = 0;
  std::function<std::uint64_t(std::string_view)> drawn;  // pictures made at run time
  std::array<bool, 8> pressKept{};  // by SDL button: the UI kept its last press

  // A video player's picture: the frame of its clip that is due, uploaded when it changes.
  struct VideoPicture {
    GLuint tex = 0;
    const VideoFrames* frames = nullptr;
    int frame = -1;
  };
  std::map<std::string, VideoPicture, std::less<>> videos;

  // Whether `name` is the target of a video player of the engine; `out` is then the texture of its
  // current frame (its first one while it is stopped), or 0 when its clip has no pictures.
  bool VideoTexture(std::string_view name, GLuint& out) {
    VideoPlayer* vp = nullptr;
    for (VideoPlayer* p : engine->FindObjectsOfType<VideoPlayer>())
      if (p->targetTexture == name) {
        vp = p;
        break;
      }
    if (!vp) return false;
    out = 0;
    const VideoFrames* f = vp->clip ? Videos().Find(vp->clip->clipName) : nullptr;
    if (!f) return true;
    VideoPicture& pic = videos[std::string(name)];
    const int frame = std::clamp(vp->frame(), 0, f->count - 1);
    if (!pic.tex) {
      glGenTextures(1, &pic.tex);
      glBindTexture(GL_TEXTURE_2D, pic.tex);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    } else {
      glBindTexture(GL_TEXTURE_2D, pic.tex);
    }
    if (pic.frames != f) {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, f->width, f->frameHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, f->Frame(frame));
    } else if (pic.frame != frame) {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, f->width, f->frameHeight, GL_RGBA, GL_UNSIGNED_BYTE, f->Frame(frame));
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    pic.frames = f;
    pic.frame = frame;
    out = pic.tex;
    return true;
  }

  // The sprite's texture, uploaded the first time it is asked for.
  GLuint Texture(std::string_view name) {
    if (drawn)
      if (const std::uint64_t t = drawn(name)) return static_cast<GLuint>(t);
    if (GLuint video = 0; VideoTexture(name, video)) return video;
    if (auto it = textures.find(name); it != textures.end()) return it->second;
    GLuint tex = 0;
    if (const SpritePixels* px = Sprites().Find(name)) {
      glGenTextures(1, &tex);
      glBindTexture(GL_TEXTURE_2D, tex);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, px->width, px->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, px->rgba.data());
      glGenerateMipmap(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    textures.emplace(std::string(name), tex);
    return tex;
  }

  void Draw(int width, int height) {
    ImGui::SetCurrentContext(context);
    ImGui_ImplOpenGL3_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    if (live) {
      ImGui_ImplSDL2_NewFrame();
    } else {
      // No desk input: the picture is the game's alone.
      const Uint64 now = SDL_GetTicks64();
      io.DeltaTime = lastTicks ? std::max(0.001f, static_cast<float>(now - lastTicks) / 1000.f) : 1.f / 60.f;
      lastTicks = now;
      io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
      for (bool& down : io.MouseDown) down = false;
    }
    // The canvases are laid out in drawable pixels, the same pixels the 3D pass fills.
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    io.DisplayFramebufferScale = ImVec2(1.f, 1.f);
    ImGui::NewFrame();
    ui_draw::DrawFrame(*engine);
    ImGui::Render();
    glViewport(0, 0, width, height);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  }

  // Every raw event passes through ImGui; the ones the UI keeps (a click on a button, typing into a
  // field) go no further.
  bool Event(const SDL_Event& e) {
    ImGui::SetCurrentContext(context);
    ImGui_ImplSDL2_ProcessEvent(&e);
    switch (e.type) {
      case SDL_MOUSEBUTTONDOWN: {
        // A press and its release go the same way: a release kept from the game after it had the
        // press (the pointer came onto a button meanwhile) would leave its finger down for good.
        // Measured where the press is: the pointer may have arrived with it.
        int ww = 1, wh = 1, dw = 1, dh = 1;
        SDL_Window* w = static_cast<SDL_Window*>(window->nativeWindow());
        SDL_GetWindowSize(w, &ww, &wh);
        SDL_GL_GetDrawableSize(w, &dw, &dh);
        const Vec2 at(static_cast<float>(e.button.x) * static_cast<float>(dw) / static_cast<float>(std::max(ww, 1)),
                      static_cast<float>(e.button.y) * static_cast<float>(dh) / static_cast<float>(std::max(wh, 1)));
        const bool kept = ui_draw::WantsMouse() || ui_draw::WantsMouseAt(at);
        if (e.button.button < pressKept.size()) pressKept[e.button.button] = kept;
        return kept;
      }
      case SDL_MOUSEBUTTONUP: {
        if (e.button.button >= pressKept.size()) return ui_draw::WantsMouse();
        const bool kept = pressKept[e.button.button];
        pressKept[e.button.button] = false;
        return kept;
      }
      case SDL_MOUSEWHEEL:
        return ui_draw::WantsMouse();
      case SDL_TEXTINPUT:
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        return ui_draw::WantsKeyboard();
      default:
        return false;
    }
  }
};

std::unique_ptr<WindowUi> WindowUi::Attach(Window& window, Engine& engine, bool liveInput, std::string& error) {
  std::unique_ptr<WindowUi> ui(new WindowUi);
  ui->impl_ = std::make_unique<Impl>();
  Impl& s = *ui->impl_;
  s.window = &window;
  s.engine = &engine;
  s.live = liveInput;
  s.context = ImGui::CreateContext();
  ImGui::SetCurrentContext(s.context);
  ImGui::GetIO().IniFilename = nullptr;  // no imgui.ini beside the game
  if (!ImGui_ImplSDL2_InitForOpenGL(static_cast<SDL_Window*>(window.nativeWindow()), window.glContext()) ||
      !ImGui_ImplOpenGL3_Init("#version 330 core")) {
    error = "the UI cannot start on this window";
    ImGui::DestroyContext(s.context);
    s.context = nullptr;
    return nullptr;
  }
  ui_draw::Reset();
  ui_draw::LoadFonts();
  Impl* impl = &s;
  ui_draw::SetSpriteLookup([impl](std::string_view name) -> std::uint64_t { return impl->Texture(name); });
  window.SetOverlay([impl](int w, int h) { impl->Draw(w, h); });
  if (liveInput) {
    window.SetRawEventHook([impl](const void* e) { return impl->Event(*static_cast<const SDL_Event*>(e)); });
    SDL_StartTextInput();
  }
  return ui;
}

void WindowUi::SetTextureSource(std::function<std::uint64_t(std::string_view)> source) {
  impl_->drawn = std::move(source);
}

WindowUi::~WindowUi() {
  if (!impl_ || !impl_->context) return;
  Impl& s = *impl_;
  s.window->SetOverlay(nullptr);
  s.window->SetRawEventHook(nullptr);
  ui_draw::SetSpriteLookup(nullptr);
  ui_draw::Reset();
  ImGui::SetCurrentContext(s.context);
  for (auto& [name, tex] : s.textures)
    if (tex) glDeleteTextures(1, &tex);
  for (auto& [name, pic] : s.videos)
    if (pic.tex) glDeleteTextures(1, &pic.tex);
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext(s.context);
}

}  // namespace vn
