#pragma once
// Video playback: the clips a designer lists and the player panel that shows them.
//
// A VideoClip is designer data on a scene object (a clip name and its length in seconds); lists of
// clips are Ref<VideoClip> fields that name those objects. The headless player only keeps the state
// a decoder would need (which clip, how far in, whether it runs); a window build draws the frame.
// Playback runs on unscaled time so a paused game does not stall a tutorial video.
#include <string>

#include "platform/object.h"

namespace vn {

class ComponentRegistry;

class VideoClip : public Component {
 public:
  std::string clipName;
  float length = 0.f;  // seconds; 0 or less: the clip cannot play
};

class VideoPlayer : public Component {
 public:
  Ref<VideoClip> clip;
  bool isLooping = false;
  bool playOnAwake = false;

  // Starts the clip from its beginning. No clip, a clip without length, or a switched-off player:
  // logged and nothing plays.
  void Play();
  void Stop();
  // Running and not yet past the clip's length (a looping clip runs until Stop).
  bool isPlaying() const { return playing_; }
  // Seconds into the clip; 0 when stopped.
  float time() const { return static_cast<float>(time_); }

  void Start() override;
  void OnDisable() override;
  void Update() override;

 private:
  bool playing_ = false;
  double time_ = 0.0;
  uint64_t startFrame_ = 0;
};

void RegisterVideoPlatformComponents(ComponentRegistry& r);

}  // namespace vn
