// The game: a window (or --headless, no window at all) over one session; see
// app/common/game_session.h for what a session does and app/window_front.h for the window's part.
#include <iostream>
#include <memory>

#include "app/common/game_session.h"
#include "app/window_front.h"
#include "platform/window.h"

int main(int argc, char** argv) {
  using namespace vn::app;
  SessionOptions o;
  if (int st = ParseSessionArgs(argc, argv, o, std::cout, std::cerr); st >= 0) return st;
  if (o.headless) return RunSession(o, std::cout, std::cerr).status;

  DefaultWindowSelection(o);
  vn::WindowConfig cfg;
  cfg.width = o.windowWidth;
  cfg.height = o.windowHeight;
  cfg.fullscreen = o.fullscreen;
  std::string error;
  std::unique_ptr<vn::Window> window = vn::Window::Open(cfg, error);
  if (!window) {
    std::cerr << "velonaut: " << error << "\n";
    return kExitNoWindow;
  }
  WindowFront front(o, *window);
  return RunSession(o, std::cout, std::cerr, &front).status;
}
