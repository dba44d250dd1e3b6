// The UI font atlas: how long its build takes (reading the font files included) and how large its
// texture is, for the glyph set the game loads by default (Latin, Latin-1, Latin Extended-A,
// punctuation, the game's Chinese and the 2500 common simplified characters) and for the smaller
// set without the common characters, at two pixel sizes.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "platform/ui_draw.h"

namespace {

void BM_FontAtlas(benchmark::State& state) {
  const float px = static_cast<float>(state.range(0));
  const bool common = state.range(1) != 0;
  vn::ui_draw::FontInfo info;
  for (auto _ : state) {
    ImGuiContext* ctx = ImGui::CreateContext();
    vn::ui_draw::LoadFonts(vn::ui_draw::kFontPath, px, {}, common);
    info = vn::ui_draw::BuildFontAtlas();
    ImGui::DestroyContext(ctx);
  }
  state.counters["atlas_w"] = info.atlasWidth;
  state.counters["atlas_h"] = info.atlasHeight;
  state.counters["rgba_MiB"] = static_cast<double>(info.atlasWidth) * info.atlasHeight * 4 / (1024.0 * 1024.0);
  state.counters["glyphs"] = info.glyphs;
}
BENCHMARK(BM_FontAtlas)
    ->ArgNames({"px", "commonChinese"})
    ->Args({24, 0})
    ->Args({32, 0})
    ->Args({24, 1})
    ->Args({32, 1})
    ->Args({48, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
