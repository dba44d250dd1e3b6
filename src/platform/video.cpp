/*
 * Plays clips stored as one tall picture, a column of 16:9 frames. VideoLibrary loads and splits a
 * clip's PNG on the first request for its name and keeps the outcome under a mutex. VideoPlayer
 * holds only a clock: Play starts it, Update advances it until the clip's length, then loops or
 * stops, and frame() turns it into a frame number.
 */
#include "platform/video.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/registry.h"

#ifndef VELONAUT_SOURCE_DATA_DIR
#define VELONAUT_SOURCE_DATA_DIR "data"
#endif

namespace vn {

const uint8_t* VideoFrames::Frame(int i) const {
  // The nearest frame stands in for an index out of range: of 10 frames, -1 gives 0 and 12 gives
  // 9. The inner max keeps the bounds in order when count is 0.
  const int f = std::clamp(i, 0, std::max(count - 1, 0));
  return rgba.data() + static_cast<size_t>(f) * static_cast<size_t>(width) * static_cast<size_t>(frameHeight) * 4;
}

int VideoFrameHeight(int width) { return static_cast<int>(std::lround(static_cast<double>(width) * 9.0 / 16.0)); }

std::optional<VideoFrames> SplitVideoFrames(SpritePixels px, std::string& error) {
  const int fh = VideoFrameHeight(px.width);
  // A 320x1800 picture holds 10 frames of 180 rows; 320x1000 is refused, with 100 rows left over.
  // Testing fh first keeps the remainder from dividing by zero.
  if (px.width <= 0 || fh <= 0 || px.height < fh || px.height % fh != 0) {
    error = "a " + std::to_string(px.width) + "x" + std::to_string(px.height) + " picture is no column of " +
            std::to_string(px.width) + "x" + std::to_string(fh) + " frames";
    return std::nullopt;
  }
  VideoFrames f;
  f.width = px.width;
  f.frameHeight = fh;
  f.count = px.height / fh;
  f.rgba = std::move(px.rgba);
  return f;
}

VideoLibrary::VideoLibrary(std::filesystem::path dir) : dir_(std::move(dir)) {}

std::filesystem::path VideoLibrary::DefaultDirectory() { return std::filesystem::path(VELONAUT_SOURCE_DATA_DIR) / "videos"; }

const VideoFrames* VideoLibrary::Find(std::string_view name) {
  if (name.empty()) return nullptr;
  std::lock_guard<std::mutex> lock(mu_);
  // A failed load is cached as an empty entry, so it returns null again without another read or
  // log line.
  if (auto it = cache_.find(std::string(name)); it != cache_.end()) return it->second ? &*it->second : nullptr;
  std::optional<VideoFrames> frames;
  // The explicit length 3 puts the NUL character in the set; a bare literal would end before it.
  const bool plain = name != "." && name != ".." && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
  if (!plain) {
    log::Error("video clip '{}': not a clip name", name);
  } else {
    const std::filesystem::path file = dir_ / (std::string(name) + ".png");
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string why;
    std::optional<SpritePixels> px;
    if (!in && bytes.empty()) {
      log::Error("video clip '{}': cannot read {}", name, file.string());
    } else if (!(px = DecodeImage(bytes, why))) {
      log::Error("video clip '{}': {} is not a picture ({})", name, file.string(), why);
    } else if (!(frames = SplitVideoFrames(std::move(*px), why))) {
      log::Error("video clip '{}': {}: {}", name, file.string(), why);
    }
  }
  auto slot = cache_.emplace(std::string(name), std::move(frames)).first;
  return slot->second ? &*slot->second : nullptr;
}

VideoLibrary& Videos() {
  static VideoLibrary library(VideoLibrary::DefaultDirectory());
  return library;
}

int VideoPlayer::frame() const {
  if (!playing_) return -1;
  // Not limited to the number of pictures: a length longer than they cover gives higher numbers.
  return static_cast<int>(std::floor(time_ * static_cast<double>(kVideoFrameRate)));
}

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
  // After a Play in frame 100, time first counts in frame 101.
  if (!playing_ || Time::frameCount() <= startFrame_) return;
  if (!clip) {
    Stop();
    return;
  }
  time_ += Time::unscaledDeltaTime();
  const double len = clip->length;
  if (time_ < len) return;
  // Subtracting keeps the overshoot: at length 2, a time of 5 becomes 1. A zero length would never
  // leave the loop, hence the check.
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
      .Field("playOnAwake", &VideoPlayer::playOnAwake)
      .Field("targetTexture", &VideoPlayer::targetTexture);
}

}  // namespace vn
