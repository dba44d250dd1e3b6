/*
 * Sends made-up pointer, button and key events to an X server through XTEST and reads screen
 * pixels back, over a connection of its own held in Impl. The constructor opens that connection
 * and the destructor closes it. The input and pixel calls use it unchecked, so ok() must have
 * returned true first. Each input call flushes its requests, since nothing here runs an event loop
 * that would.
 */
#include "smoke/xtest_driver.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace vn::test_smoke {

struct XTestDriver::Impl {
  Display* d = nullptr;
  KeyCode spare = 0;

  KeyCode Spare() {
    // The find is kept because TypeKeysym gives the key a meaning: a new scan would no longer see
    // it as empty. 0 means none found.
    if (spare) return spare;
    int lo = 0, hi = 0, per = 0;
    XDisplayKeycodes(d, &lo, &hi);
    KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(lo), hi - lo + 1, &per);
    if (!map) return 0;
    for (int k = hi; k >= lo && !spare; --k) {
      bool empty = true;
      // Each keycode owns `per` entries in a row: with lo 8 and per 7, keycode 10 has entries 14
      // to 20.
      for (int i = 0; i < per; ++i) empty = empty && map[(k - lo) * per + i] == NoSymbol;
      if (empty) spare = static_cast<KeyCode>(k);
    }
    XFree(map);
    return spare;
  }
};

XTestDriver::XTestDriver(const std::string& display) : impl_(std::make_unique<Impl>()) {
  impl_->d = XOpenDisplay(display.c_str());
}

XTestDriver::~XTestDriver() {
  if (impl_->d) XCloseDisplay(impl_->d);
}

bool XTestDriver::ok() const {
  int ev = 0, err = 0, major = 0, minor = 0;
  return impl_->d && XTestQueryExtension(impl_->d, &ev, &err, &major, &minor);
}

void XTestDriver::Focus(void* sdlWindow) {
  SDL_SysWMinfo info;
  // SDL checks this version before it fills in the struct.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(static_cast<SDL_Window*>(sdlWindow), &info) || info.subsystem != SDL_SYSWM_X11) return;
  XSetInputFocus(impl_->d, info.info.x11.window, RevertToParent, CurrentTime);
  XSync(impl_->d, False);
}

void XTestDriver::MoveTo(int x, int y) {
  XTestFakeMotionEvent(impl_->d, DefaultScreen(impl_->d), x, y, CurrentTime);
  XFlush(impl_->d);
}

void XTestDriver::LeftButton(bool down) {
  XTestFakeButtonEvent(impl_->d, 1, down, CurrentTime);
  XFlush(impl_->d);
}

void XTestDriver::Key(const char* name, bool down) {
  XTestFakeKeyEvent(impl_->d, XKeysymToKeycode(impl_->d, XStringToKeysym(name)), down, CurrentTime);
  XFlush(impl_->d);
}

void XTestDriver::TypeKeysym(unsigned long keysym) {
  const KeyCode k = impl_->Spare();
  if (!k) return;
  KeySym sym = keysym;
  XChangeKeyboardMapping(impl_->d, k, 1, &sym, 1);
  // Waits until the server has processed the new mapping before the key is pressed.
  XSync(impl_->d, False);
  XTestFakeKeyEvent(impl_->d, k, True, CurrentTime);
  XTestFakeKeyEvent(impl_->d, k, False, CurrentTime);
  XFlush(impl_->d);
}

unsigned long XTestDriver::KeysymNamed(const char* name) { return XStringToKeysym(name); }

float XTestDriver::Brightness(int x, int y, int w, int h) {
  XImage* img = XGetImage(impl_->d, DefaultRootWindow(impl_->d), x, y, static_cast<unsigned>(w),
                          static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (!img) return -1.f;
  double sum = 0;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const unsigned long p = XGetPixel(img, i, j);
      sum += static_cast<double>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF));
    }
  XDestroyImage(img);
  // Three channels of up to 255 a pixel: an all-white 12x12 box sums to 110160 and gives 1.
  return static_cast<float>(sum / (3.0 * 255.0 * w * h));
}

}  // namespace vn::test_smoke
