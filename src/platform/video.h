#pragma once
// Video playback: the clips a designer lists and the player panel that shows them.
//
// A VideoClip is designer data on a scene object (a clip name and its length in seconds); lists of
// clips are Ref<VideoClip> fields that name those objects. The headless player only keeps the state
// a decoder would need (which clip, how far in, whether it runs); a window build draws the frame.
// Playback runs on unscaled time so a paused game does not stall a tutorial video.
//
// A clip's pictures are data/videos/NAME.png: its frames one under the other, top first, each as
// wide as the picture and 9/16 of that high, shown kVideoFrameRate a second. The window shows the
// current frame of a player wherever an Image names the player's `targetTexture` as its sprite.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/object.h"
#include "platform/sprites.h"

namespace vn {

class ComponentRegistry;

// Frames a second of every clip the game ships.
inline constexpr float kVideoFrameRate = 6.f;

// The frames of one clip, decoded.
struct VideoFrames {
  int width = 0, frameHeight = 0, count = 0;
  std::vector<uint8_t> rgba;  // all frames, top to bottom, straight alpha
  // The RGBA rows of frame `i` (clamped to the frames there are).
  const uint8_t* Frame(int i) const;
};

// Height of a frame `width` wide: 16:9, rounded.
int VideoFrameHeight(int width);
// Cuts a decoded picture into its frames; nullopt with the reason when its height is no whole
// number of frames.
std::optional<VideoFrames> SplitVideoFrames(SpritePixels pixels, std::string& error);

// The clips' pictures, read the first time a clip is asked for and kept; a clip that is missing or
// unreadable logs one error and is then known to be absent.
class VideoLibrary {
 public:
  explicit VideoLibrary(std::filesystem::path dir);
  const VideoFrames* Find(std::string_view clipName);
  const std::filesystem::path& directory() const { return dir_; }
  // data/videos of the source tree.
  static std::filesystem::path DefaultDirectory();

 private:
  std::filesystem::path dir_;
  std::mutex mu_;
  std::unordered_map<std::string, std::optional<VideoFrames>> cache_;
};

// The library the window draws from, over VideoLibrary::DefaultDirectory().
VideoLibrary& Videos();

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
  // The picture name an Image shows this player's frames under; empty: nowhere.
  std::string targetTexture;

  // Starts the clip from its beginning. No clip, a clip without length, or a switched-off player:
  // logged and nothing plays.
  void Play();
  void Stop();
  // Running and not yet past the clip's length (a looping clip runs until Stop).
  bool isPlaying() const { return playing_; }
  // Seconds into the clip; 0 when stopped.
  float time() const { return static_cast<float>(time_); }
  // The frame due now, counted from 0 at kVideoFrameRate; -1 while stopped.
  int frame() const;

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
