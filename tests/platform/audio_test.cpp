// The clip library and the sound source: what a refused library leaves behind, playback on
// unscaled time, pause and resume, switched-off sources, one-shots and the designer fields.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/registry.h"

using namespace vn;

namespace {

// Lengths are picked for frames of 0.02 s: "short" lasts 5 frames, "half" 25, and "long" outlasts
// every run made with it here. The order is deliberately not alphabetical, so the name test can
// tell a sorted list from file order. RefusedLibrary counts on there being exactly three entries.
constexpr const char* kClips = R"({ "clips": [
  { "name": "short", "length": 0.1 },
  { "name": "half", "length": 0.5 },
  { "name": "long", "length": 10 } ] })";

// The clip library is process-wide state, while the engine is a member and so is built anew for
// each test. That is why both ends reset the library: without it a test would see the clips of the
// one before it.
class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterPlatformComponents(ComponentRegistry::Global());
    AudioClips::Reset();
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against an empty or
    // wrong library.
    ASSERT_TRUE(AudioClips::LoadText(kClips, "test clips"));
  }
  void TearDown() override { AudioClips::Reset(); }

  // The clip is assigned only after the component was added, so playOnAwake, which is on by
  // default, finds nothing to start. The returned source is silent until the test calls Play.
  AudioSource* Source(const char* clip, bool loop = false) {
    GameObject* go = engine.CreateObject(std::string("src_") + clip);
    auto* s = go->AddComponent<AudioSource>();
    s->clip = AudioClips::Find(clip);
    s->loop = loop;
    return s;
  }
  // Frames until the source stops, at most `limit`.
  int FramesUntilSilent(AudioSource* s, float dt, int limit = 1000) {
    // The count is 1-based and the frame runs before the check, so a source that is already silent
    // gives 1, not 0. One-shots keep isPlaying true as well, so they are waited for too. Reaching
    // the limit gives -1, which no expected count can equal.
    for (int n = 1; n <= limit; ++n) {
      engine.Frame(dt);
      if (!s->isPlaying()) return n;
    }
    return -1;
  }

  Engine engine{EngineConfig{.fixedDeltaTime = 0.02f, .gravity = {0, 0, 0}}};
};

// ------------------------------------------------------------ the clip library

TEST_F(AudioTest, LibraryGivesNamesAndLengths) {
  // Fatal on purpose: the next lines dereference the result.
  ASSERT_TRUE(AudioClips::Find("half"));
  EXPECT_FLOAT_EQ(AudioClips::Find("half")->length, 0.5f);
  EXPECT_EQ(AudioClips::Find("half")->name, "half");
  EXPECT_EQ(AudioClips::Find("nope"), nullptr);
  // Names come back sorted, not in the order of the library text.
  EXPECT_EQ(AudioClips::Names(), (std::vector<std::string>{"half", "long", "short"}));
}

// `what` is printed with failures and also becomes the test's name, so it must stay unique even
// after punctuation and spaces turn into underscores.
struct BadLibrary {
  const char* what;
  const char* text;
  const char* error;  // part of the logged error
};

class RefusedLibrary : public AudioTest, public ::testing::WithParamInterface<BadLibrary> {};

// Each bad text is tried twice: over the three clips SetUp loaded, which must survive, and on a
// library that was just reset, which must stay empty. Each block has its own log capture, so the
// errors of the first do not count in the second.
TEST_P(RefusedLibrary, IsRefusedWithALoggedErrorAndKeepsWhatWasThere) {
  const BadLibrary& c = GetParam();
  {
    // Loaded library: a bad file changes nothing.
    log::Capture cap;
    EXPECT_FALSE(AudioClips::LoadText(c.text, "clips.json"));
    EXPECT_TRUE(cap.Contains("clip library \"clips.json\" refused", log::Level::Error)) << c.what;
    EXPECT_TRUE(cap.Contains(c.error, log::Level::Error)) << c.what;
    // This catches a half-applied load. In the "negative length" case the entry "a" is valid and
    // comes before the bad "b": merging entries as they are read would give 4 names, replacing the
    // library first would give 1.
    EXPECT_EQ(AudioClips::Names().size(), 3u) << c.what;
  }
  {
    // Start-up: the game goes on with no clips, and does not keep rereading the file.
    AudioClips::Reset();
    // The capture also spans the lookups below. A lookup on a freshly reset library loads the
    // shipped one by itself, so these lines show that a refused load counts as the load: no
    // fallback, and no second error.
    log::Capture cap;
    EXPECT_FALSE(AudioClips::LoadText(c.text, "clips.json"));
    EXPECT_TRUE(AudioClips::Names().empty()) << c.what;
    EXPECT_EQ(AudioClips::Find("short"), nullptr);
    EXPECT_EQ(cap.Count("refused"), 1u) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedLibrary,
    ::testing::Values(
        BadLibrary{"broken JSON", R"({ "clips": [ { "name": "a", "length": 1 } )", "broken JSON"},
        BadLibrary{"no clip list", R"({ "sounds": [] })", "\"clips\" array"},
        BadLibrary{"top level array", R"([ { "name": "a", "length": 1 } ])", "\"clips\" array"},
        BadLibrary{"negative length", R"({ "clips": [ { "name": "a", "length": 1 }, { "name": "b", "length": -2 } ] })",
                   "clips[1] \"b\".length: -2 is not a length"},
        BadLibrary{"zero length", R"({ "clips": [ { "name": "a", "length": 0 } ] })", "\"a\".length: 0 is not"},
        BadLibrary{"length as text", R"({ "clips": [ { "name": "a", "length": "1.5" } ] })",
                   "\"a\".length: expected seconds"},
        BadLibrary{"length beyond a float", R"({ "clips": [ { "name": "a", "length": 1e39 } ] })", "is not a length"},
        // The JSON library throws for a number beyond a double; the library must refuse it, not abort.
        BadLibrary{"length beyond a double", "{ \"clips\": [\n  { \"name\": \"a\", \"length\": 1e400 } ] }",
                   "broken JSON: line 2, column 28: number overflow parsing '1e400'"},
        BadLibrary{"no length", R"({ "clips": [ { "name": "a" } ] })", "\"a\".length: expected seconds"},
        BadLibrary{"empty name", R"({ "clips": [ { "name": "", "length": 1 } ] })", "clips[0].name"},
        BadLibrary{"name twice", R"({ "clips": [ { "name": "a", "length": 1 }, { "name": "a", "length": 2 } ] })",
                   "listed twice"},
        BadLibrary{"misspelt key", R"({ "clips": [ { "name": "a", "lenght": 1 } ] })", "unknown key \"lenght\""},
        BadLibrary{"file outside the folder", R"({ "clips": [ { "name": "a", "length": 1, "file": "../a.ogg" } ] })",
                   "\"a\".file: expected a file name inside the audio folder"},
        BadLibrary{"absolute file", R"({ "clips": [ { "name": "a", "length": 1, "file": "/tmp/a.ogg" } ] })",
                   "\"a\".file"},
        BadLibrary{"empty file", R"({ "clips": [ { "name": "a", "length": 1, "file": "" } ] })", "\"a\".file"},
        BadLibrary{"file as a number", R"({ "clips": [ { "name": "a", "length": 1, "file": 3 } ] })", "\"a\".file"}),
    [](const auto& info) {
      std::string n = info.param.what;
      // gtest accepts only letters, digits and underscores here: "length beyond a float" becomes
      // length_beyond_a_float.
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST_F(AudioTest, UnreadableLibraryFileIsRefused) {
  // Drops the test clips, so the empty name list at the end comes from the failed load.
  AudioClips::Reset();
  log::Capture cap;
  EXPECT_FALSE(AudioClips::Load("/nonexistent/clips.json"));
  EXPECT_TRUE(cap.Contains("cannot read the file", log::Level::Error));
  EXPECT_TRUE(AudioClips::Names().empty());
}

TEST_F(AudioTest, ShippedLibraryHasTheClipsTheGameNames) {
  // Nothing is loaded explicitly after this reset: the first Find has to bring in the shipped
  // library on its own.
  AudioClips::Reset();
  log::Capture cap;
  for (const char* name : {"rolling", "menusong", "caseopen", "ambient"}) {
    ASSERT_TRUE(AudioClips::Find(name)) << name;
    EXPECT_GT(AudioClips::Find(name)->length, 0.f) << name;
    EXPECT_TRUE(std::filesystem::is_regular_file(AudioClips::Find(name)->path)) << name;
  }
  EXPECT_FALSE(cap.Contains("refused"));
}

// After a refused library, scenes that name clips still load; their sources are silent.
TEST_F(AudioTest, SceneLoadsWithSilentSourcesWhenTheLibraryWasRefused) {
  AudioClips::Reset();
  // The refused text leaves the library empty and marked as loaded, so "rolling" cannot be found
  // although the shipped library has it.
  EXPECT_FALSE(AudioClips::LoadText("{ not json", "clips.json"));
  log::Capture cap;
  Scene* s = engine.scenes().LoadSceneFromJson("lvl", R"({ "objects": [ { "name": "Cam", "components": [
      { "type": "AudioSource", "clip": "rolling", "loop": true } ] } ] })",
                                               LoadSceneMode::Single);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(cap.Contains("no clip named \"rolling\"", log::Level::Error));
  auto* src = engine.Find("Cam")->GetComponent<AudioSource>();
  EXPECT_EQ(src->clip, nullptr);
  // Play on a source whose clip is null must do nothing, so game code need not check for a clip
  // first.
  src->Play();
  engine.Run(3, 0.02f);
  EXPECT_FALSE(src->isPlaying());
}

// ------------------------------------------------------------ designer fields

TEST_F(AudioTest, SceneFieldsSetTheSourceAndPlayOnAwakeStartsIt) {
  // Three ways to come out of a load: the first source relies on playOnAwake being on by default,
  // the second turns it off, and the third is disabled, which wins over playOnAwake.
  Scene* s = engine.scenes().LoadSceneFromJson("lvl", R"({ "objects": [
      { "name": "A", "components": [ { "type": "AudioSource", "clip": "half", "volume": 0.25, "pitch": 2,
                                       "loop": true, "mute": true } ] },
      { "name": "B", "components": [ { "type": "AudioSource", "clip": "half", "playOnAwake": false } ] },
      { "name": "C", "components": [ { "type": "AudioSource", "clip": "half", "enabled": false } ] } ] })",
                                               LoadSceneMode::Single);
  ASSERT_NE(s, nullptr);
  auto* a = engine.Find("A")->GetComponent<AudioSource>();
  auto* b = engine.Find("B")->GetComponent<AudioSource>();
  auto* c = engine.Find("C")->GetComponent<AudioSource>();
  ASSERT_TRUE(a->clip);
  EXPECT_EQ(a->clip->name, "half");
  EXPECT_FLOAT_EQ(a->volume, 0.25f);
  EXPECT_FLOAT_EQ(a->pitch, 2.f);
  EXPECT_TRUE(a->loop);
  EXPECT_TRUE(a->isPlaying());
  EXPECT_FLOAT_EQ(a->EffectiveVolume(), 0.f);  // muted, yet running
  EXPECT_FALSE(b->isPlaying());
  EXPECT_FALSE(c->isPlaying());
  engine.Run(5, 0.02f);
  // Five frames at pitch 2 move the playhead 0.2 s, still inside the 0.5 s clip, so the loop has
  // not wrapped yet.
  EXPECT_NEAR(a->time(), 5 * 0.02f * 2.f, 1e-4f);

  const ComponentType* t = ComponentRegistry::Global().Find("AudioSource");
  // The registry's getter turns the clip reference back into the name the scene file used.
  EXPECT_EQ(t->Field("clip")->get(*a), "half");
}

// A value of the wrong type fails the whole load, unlike an unknown clip name, which is logged and
// leaves the source without a clip.
TEST_F(AudioTest, ClipFieldOfTheWrongKindRefusesTheScene) {
  log::Capture cap;
  Scene* s = engine.scenes().LoadSceneFromJson(
      "lvl", R"({ "objects": [ { "name": "A", "components": [ { "type": "AudioSource", "clip": 3 } ] } ] })",
      LoadSceneMode::Single);
  EXPECT_EQ(s, nullptr);
  EXPECT_TRUE(cap.Contains("clip: expected a clip name", log::Level::Error));
}

// ------------------------------------------------------------ playback

// A non-looping clip ends after its length in unscaled time: a paused or fast game does not change
// how long a sound lasts, pitch does.
struct Timing {
  // `frames` is the clip length divided by dt times the size of the pitch, rounded up; `timeScale`
  // must have no effect on it. For the 0.5 s clip: 0.5 / 0.02 = 25, at pitch 2 it is 0.5 / 0.04 =
  // 12.5 and so 13, and with dt 0.1 it is 5. Pitch -1 takes as long as pitch 1.
  float timeScale, pitch, dt;
  int frames;
};
class ClipTiming : public AudioTest, public ::testing::WithParamInterface<Timing> {};

TEST_P(ClipTiming, NonLoopingClipStopsAfterItsLength) {
  const Timing& c = GetParam();
  engine.SetTimeScale(c.timeScale);
  AudioSource* s = Source("half");
  s->pitch = c.pitch;
  s->Play();
  EXPECT_TRUE(s->isPlaying());
  EXPECT_EQ(FramesUntilSilent(s, c.dt), c.frames);
  // Running out rewinds the source, so the playhead does not stay at the clip's end.
  EXPECT_FLOAT_EQ(s->time(), 0.f);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClipTiming,
                         ::testing::Values(Timing{1.f, 1.f, 0.02f, 25}, Timing{0.f, 1.f, 0.02f, 25},
                                           Timing{3.f, 1.f, 0.02f, 25}, Timing{1.f, 2.f, 0.02f, 13},
                                           Timing{1.f, -1.f, 0.02f, 25}, Timing{1.f, 1.f, 0.1f, 5}));

// Whether the caller's Update runs before or after the source's, a sound counts from the next frame.
TEST_F(AudioTest, StartFrameDoesNotDependOnComponentOrder) {
  // Calls Play from inside a frame, once, in its first Update. The targets must therefore be set
  // before the first frame runs, since `done` is set even without one.
  struct Starter : Component {
    AudioSource* target = nullptr;
    bool done = false;
    void Update() override {
      if (!done && target) target->Play();
      done = true;
    }
  };
  // The two objects hold the same pair of components in opposite order, so one Play comes before
  // the source's own turn in the frame and the other after it.
  GameObject* first = engine.CreateObject("first");
  auto* callerFirst = first->AddComponent<Starter>();
  auto* srcAfter = first->AddComponent<AudioSource>();
  GameObject* second = engine.CreateObject("second");
  auto* srcBefore = second->AddComponent<AudioSource>();
  auto* callerAfter = second->AddComponent<Starter>();
  srcAfter->clip = srcBefore->clip = AudioClips::Find("short");
  callerFirst->target = srcAfter;
  callerAfter->target = srcBefore;
  // -1 means still running; only the first silent frame is recorded. The 20 frames cover 0.4 s,
  // ample for a 0.1 s clip.
  int endA = -1, endB = -1;
  for (int n = 1; n <= 20; ++n) {
    engine.Frame(0.02f);
    if (endA < 0 && n > 1 && !srcAfter->isPlaying()) endA = n;
    if (endB < 0 && n > 1 && !srcBefore->isPlaying()) endB = n;
  }
  EXPECT_EQ(endA, 6);  // started in frame 1, 0.1 s of frames 2..6
  EXPECT_EQ(endB, endA);
}

TEST_F(AudioTest, LoopingClipWrapsAndKeepsPlaying) {
  AudioSource* s = Source("short", true);
  s->Play();
  engine.Run(8, 0.02f);  // started between frames: 0.16 s into a 0.1 s loop
  EXPECT_TRUE(s->isPlaying());
  EXPECT_NEAR(s->time(), 0.06f, 1e-4f);
  // Clearing the flag mid-loop lets the current pass finish: from 0.06 s, 0.04 s are left, which
  // is 2 frames.
  s->loop = false;
  EXPECT_EQ(FramesUntilSilent(s, 0.02f), 2);
}

// Play has two meanings here: it resumes a paused source and restarts a playing one. The expected
// times add up only the frames run while playing, so the ten paused frames add nothing.
TEST_F(AudioTest, PauseHoldsThePlaceAndPlayOrUnPauseGoOnFromIt) {
  AudioSource* s = Source("long");
  s->Play();
  engine.Run(10, 0.02f);
  const float at = s->time();
  EXPECT_NEAR(at, 0.2f, 1e-4f);
  s->Pause();
  EXPECT_FALSE(s->isPlaying());
  EXPECT_TRUE(s->isPaused());
  engine.Run(10, 0.02f);
  EXPECT_FLOAT_EQ(s->time(), at);

  s->Play();  // on a paused source: resume, not restart
  EXPECT_TRUE(s->isPlaying());
  EXPECT_FLOAT_EQ(s->time(), at);
  engine.Run(5, 0.02f);
  EXPECT_NEAR(s->time(), at + 0.1f, 1e-4f);

  // Pausing and resuming with no frame in between must cost no time.
  s->Pause();
  s->UnPause();
  engine.Run(5, 0.02f);
  EXPECT_NEAR(s->time(), at + 0.2f, 1e-4f);

  s->Play();  // on a playing source: from the beginning
  EXPECT_FLOAT_EQ(s->time(), 0.f);
  s->Stop();
  EXPECT_FALSE(s->isPlaying());
  s->UnPause();  // nothing to resume after Stop
  engine.Run(2, 0.02f);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_FLOAT_EQ(s->time(), 0.f);
}

TEST_F(AudioTest, SwitchedOffSourceDoesNotPlayAndSwitchingOffStopsIt) {
  AudioSource* s = Source("long");
  // With playOnAwake off, enabling the source later cannot start it, so any sound has to come from
  // an explicit Play.
  s->playOnAwake = false;
  s->SetEnabled(false);
  s->Play();
  s->PlayOneShot(AudioClips::Find("short"));
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(s->oneShotCount(), 0u);

  s->SetEnabled(true);
  s->Play();
  engine.Run(3, 0.02f);
  EXPECT_TRUE(s->isPlaying());
  // Switching the object off must show at once, without waiting for a frame.
  s->gameObject().SetActive(false);
  EXPECT_FALSE(s->isPlaying());
  s->gameObject().SetActive(true);
  EXPECT_FALSE(s->isPlaying());  // playOnAwake is off
  s->playOnAwake = true;
  // Now that playOnAwake is on, enabling the source again starts the clip, and from the beginning
  // rather than from where it was cut off.
  s->SetEnabled(false);
  s->SetEnabled(true);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_FLOAT_EQ(s->time(), 0.f);
}

// isPlaying covers one-shots too, even when the source's own clip never started; the playhead
// belongs to the clip alone and stays at 0.
TEST_F(AudioTest, OneShotPlaysOverTheClipWithoutTouchingIt) {
  AudioSource* s = Source("long");
  s->PlayOneShot(AudioClips::Find("short"), 0.5f);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_EQ(s->clip->name, "long");
  EXPECT_FLOAT_EQ(s->time(), 0.f);
  EXPECT_EQ(FramesUntilSilent(s, 0.02f), 5);

  s->Play();
  s->PlayOneShot(AudioClips::Find("half"));
  s->PlayOneShot(AudioClips::Find("short"));
  // After 0.14 s the 0.1 s shot is gone and the 0.5 s one has 0.36 s left. The 30 paused frames
  // below make 0.6 s, enough to end it if Pause did not hold one-shots as well.
  engine.Run(7, 0.02f);
  EXPECT_EQ(s->oneShotCount(), 1u);  // the short one is over
  s->Pause();
  engine.Run(30, 0.02f);
  EXPECT_EQ(s->oneShotCount(), 1u);  // held with the clip
  s->Stop();
  EXPECT_EQ(s->oneShotCount(), 0u);
  EXPECT_FALSE(s->isPlaying());

  log::Capture cap;
  s->PlayOneShot(nullptr);
  EXPECT_EQ(s->oneShotCount(), 0u);
  EXPECT_TRUE(cap.Contains("PlayOneShot without a clip", log::Level::Warning));
}

TEST_F(AudioTest, AssigningAnotherClipStopsTheOldOne) {
  AudioSource* s = Source("long");
  s->Play();
  engine.Run(3, 0.02f);
  s->clip = AudioClips::Find("half");
  // Checked before any frame runs: the change of clip counts immediately. The frames after it show
  // that the new clip does not start by itself and does not inherit the old playhead.
  EXPECT_FALSE(s->isPlaying());
  engine.Run(3, 0.02f);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_FLOAT_EQ(s->time(), 0.f);
  s->Play();
  EXPECT_TRUE(s->isPlaying());
}

TEST_F(AudioTest, SourceWithoutClipStaysSilent) {
  GameObject* go = engine.CreateObject("empty");
  auto* s = go->AddComponent<AudioSource>();
  s->Play();
  engine.Run(2, 0.02f);
  EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioTest, EffectiveVolumeIsClampedAndMuted) {
  AudioSource* s = Source("long");
  // The volume field may be set outside 0 to 1, as a fade can do; only the effective value is
  // limited, so -0.3 is heard as 0 and 1.7 as 1.
  for (auto [set, heard] : {std::pair{0.4f, 0.4f}, {-0.3f, 0.f}, {1.7f, 1.f}}) {
    s->volume = set;
    EXPECT_FLOAT_EQ(s->EffectiveVolume(), heard) << set;
  }
  s->mute = true;
  // Volume is changed after muting to show that setting it does not lift the mute.
  s->volume = 0.8f;
  EXPECT_FLOAT_EQ(s->EffectiveVolume(), 0.f);
}

TEST_F(AudioTest, LibraryFileOnDiskLoads) {
  const auto path = std::filesystem::temp_directory_path() / "vn_audio_clips_test.json";
  {
    // The inner block closes the stream, which flushes the text to disk before Load reads it.
    std::ofstream out(path);
    out << R"({ "comment": "two", "clips": [ { "name": "x", "length": 3 },
                                            { "name": "y", "length": 0.25, "file": "sub/why.wav" } ] })";
  }
  // Must take its clip before the Load below replaces the library; the last checks depend on it.
  AudioSource* s = Source("long");
  EXPECT_TRUE(AudioClips::Load(path.string()));
  std::filesystem::remove(path);
  // A successful load replaces the library instead of adding to it. An extra "comment" key at the
  // top level is accepted, while an unknown key inside a clip entry is refused.
  EXPECT_EQ(AudioClips::Names(), (std::vector<std::string>{"x", "y"}));
  EXPECT_FLOAT_EQ(AudioClips::Find("y")->length, 0.25f);
  // Sound files are found beside the library, named after the clip unless the entry says.
  EXPECT_EQ(AudioClips::Find("x")->path, (path.parent_path() / "x.ogg").string());
  // A subfolder is allowed as long as the path stays inside the library's folder. The test creates
  // neither sound file, so loading the library does not require them to exist.
  EXPECT_EQ(AudioClips::Find("y")->path, (path.parent_path() / "sub/why.wav").string());
  // A clip a source holds outlives the library it came from.
  ASSERT_TRUE(s->clip);
  EXPECT_EQ(s->clip->name, "long");
  s->Play();
  engine.Run(2, 0.02f);
  EXPECT_TRUE(s->isPlaying());
}

}  // namespace
