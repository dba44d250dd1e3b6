// The window's frame-time record: a session that plays for hours keeps a fixed number of frames.
#include <gtest/gtest.h>

#include "app/window_front.h"

namespace {

using vn::app::FramePhases;
using vn::app::FrameTimes;

TEST(FrameTimes, KeepsTheLastFramesInOrderAndCountsThemAll) {
  const size_t n = FrameTimes::kWindow;
  const struct {
    size_t added;
    size_t wantKept;
    double wantFirst, wantLast;  // the `total` of the oldest and newest kept frame
  } cases[] = {
      {0, 0, 0, 0},
      {3, 3, 0, 2},
      {n, n, 0, double(n - 1)},
      {n + 1, n, 1, double(n)},
      {3 * n + 5, n, double(2 * n + 5), double(3 * n + 4)},
  };
  for (const auto& c : cases) {
    FrameTimes t;
    for (size_t i = 0; i < c.added; ++i) t.Add(FramePhases{0, 0, 0, 0, double(i)});
    EXPECT_EQ(t.count(), c.added);
    EXPECT_EQ(t.kept(), c.wantKept) << c.added;
    const std::vector<FramePhases> s = t.samples();
    ASSERT_EQ(s.size(), c.wantKept);
    if (s.empty()) continue;
    EXPECT_EQ(s.front().total, c.wantFirst) << c.added;
    EXPECT_EQ(s.back().total, c.wantLast) << c.added;
    for (size_t i = 1; i < s.size(); ++i) ASSERT_EQ(s[i].total, s[i - 1].total + 1) << c.added << " at " << i;
  }
}

}  // namespace
