#include "platform/video.h"

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/registry.h"

namespace vn {

void VideoPlayer::Play() {
  if (!isActiveAndEnabled()) {
    log::Warning("video player on '{}' is switched off; Play ignored", gameObject().name);
    return;
  }
  if (!clip) {
    log::Error("video player on '{}' has no clip; Play ignored", gameObject().name);
    return;
  }
  if (clip->length <= 0.f) {
    log::Error("video clip '{}' has no length; Play ignored", clip->clipName);
    return;
  }
  playing_ = true;
  time_ = 0.0;
  // The frame that starts a clip does not count towards it, whatever the component order.
  startFrame_ = Time::frameCount();
}

void VideoPlayer::Stop() {
  playing_ = false;
  time_ = 0.0;
}

void VideoPlayer::Start() {
  if (playOnAwake && clip) Play();
}

void VideoPlayer::OnDisable() { Stop(); }

void VideoPlayer::Update() {
  if (!playing_ || Time::frameCount() <= startFrame_) return;
  if (!clip) {
    Stop();
    return;
  }
  time_ += Time::unscaledDeltaTime();
  const double len = clip->length;
  if (time_ < len) return;
  if (isLooping && len > 0.0) {
    while (time_ >= len) time_ -= len;
    return;
  }
  Stop();
}

void RegisterVideoPlatformComponents(ComponentRegistry& r) {
  r.Register<VideoClip>("VideoClip").Field("clipName", &VideoClip::clipName).Field("length", &VideoClip::length);
  r.Register<VideoPlayer>("VideoPlayer")
      .Field("clip", &VideoPlayer::clip)
      .Field("isLooping", &VideoPlayer::isLooping)
      .Field("playOnAwake", &VideoPlayer::playOnAwake);
}

}  // namespace vn
