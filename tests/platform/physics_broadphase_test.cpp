// The physics world's broadphase: a batch of proxies placed or taken out at once leaves it as
// Bullet's own one-at-a-time path does: the same pairs (each one the filter's call), the same
// handles, the same answers to ray and box queries, and the same pairs as things move afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/physics_broadphase.h"

using namespace vn;

namespace {

constexpr float kExtent = 50.f;  // the broadphase's bounds: -50..50 on each axis

// Stands in for a collision object.
struct Thing {
  int id = 0;
  bool fixed = false;  // fixed geometry never pairs with fixed geometry
  btVector3 min{0, 0, 0}, max{0, 0, 0};
  btVector3 Centre() const { return (min + max) * 0.5f; }
};

Thing& Of(const btBroadphaseProxy* p) { return *static_cast<Thing*>(p->m_clientObject); }

struct FixedApart final : btOverlapFilterCallback {
  mutable int refused = 0;
  bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
    const bool ok = !(Of(a).fixed && Of(b).fixed);
    refused += !ok;
    return ok;
  }
};

// A fixed, repeatable stream of numbers.
class Numbers {
 public:
  explicit Numbers(uint64_t seed) : s_(seed) {}
  unsigned Below(unsigned n) {
    s_ = s_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<unsigned>((s_ >> 33) % n);
  }

 private:
  uint64_t s_;
};

// A box on a lattice of `step`, so that with a coarse lattice many edges share a position.
// `outside`: some reach beyond the bounds, where the broadphase clamps them.
void Shape(Thing& t, Numbers& n, float step, bool outside) {
  static constexpr float kSizes[] = {0.f, 0.5f, 1.f, 2.f, 3.f, 6.f};
  const float reach = outside && n.Below(4) == 0 ? 60.f : 10.f;
  const int cells = static_cast<int>(2 * reach / step);
  for (int a = 0; a < 3; ++a) {
    const float lo = -reach + step * static_cast<float>(n.Below(static_cast<unsigned>(cells) + 1));
    t.min[a] = lo;
    t.max[a] = lo + kSizes[n.Below(6)];
  }
}

class RayHits final : public btBroadphaseRayCallback {
 public:
  RayHits(const btVector3& from, const btVector3& to) {
    const btVector3 dir = (to - from).normalized();
    for (int a = 0; a < 3; ++a) {
      m_rayDirectionInverse[a] = dir[a] == 0 ? BT_LARGE_FLOAT : 1 / dir[a];
      m_signs[a] = m_rayDirectionInverse[a] < 0;
    }
    m_lambda_max = dir.dot(to - from);
  }
  bool process(const btBroadphaseProxy* p) override {
    ids.insert(Of(p).id);
    return true;
  }
  std::set<int> ids;
};

class BoxHits final : public btBroadphaseAabbCallback {
 public:
  bool process(const btBroadphaseProxy* p) override {
    ids.insert(Of(p).id);
    return true;
  }
  std::set<int> ids;
};

struct Broadphase {
  explicit Broadphase(size_t things) : proxyOf(things, nullptr) {
    bp.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
  }
  ~Broadphase() {  // Bullet frees a proxy only when it is destroyed
    for (btBroadphaseProxy* p : proxyOf)
      if (p) bp.destroyProxy(p, nullptr);
  }
  void AddOne(Thing& t) { proxyOf[t.id] = bp.createProxy(t.min, t.max, BOX_SHAPE_PROXYTYPE, &t, 1, -1, nullptr); }
  void AddAtOnce(const std::vector<Thing*>& ts) {
    std::vector<SweepBroadphase::NewProxy> entries;
    for (Thing* t : ts) entries.push_back({t->min, t->max, BOX_SHAPE_PROXYTYPE, t, 1, -1});
    std::vector<btBroadphaseProxy*> out(ts.size());
    bp.CreateProxies(entries, out, nullptr);
    for (size_t i = 0; i < ts.size(); ++i) proxyOf[ts[i]->id] = out[i];
  }
  void RemoveOne(const Thing& t) {
    bp.destroyProxy(proxyOf[t.id], nullptr);
    proxyOf[t.id] = nullptr;
  }
  void RemoveAtOnce(const std::vector<Thing*>& ts) {
    std::vector<btBroadphaseProxy*> proxies;
    for (Thing* t : ts) proxies.push_back(std::exchange(proxyOf[t->id], nullptr));
    bp.DestroyProxies(proxies, nullptr);
  }
  void Move(const Thing& t) { bp.setAabb(proxyOf[t.id], t.min, t.max, nullptr); }

  std::set<std::pair<int, int>> Pairs() {
    std::set<std::pair<int, int>> out;
    const btBroadphasePairArray& pairs = bp.getOverlappingPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) {
      const int a = Of(pairs[i].m_pProxy0).id, b = Of(pairs[i].m_pProxy1).id;
      out.insert({std::min(a, b), std::max(a, b)});
    }
    EXPECT_EQ(out.size(), static_cast<size_t>(pairs.size())) << "a pair twice";
    return out;
  }
  std::set<int> Ray(const btVector3& from, const btVector3& to) {
    RayHits hits(from, to);
    bp.rayTest(from, to, hits);
    return hits.ids;
  }
  std::set<int> Box(const btVector3& min, const btVector3& max) {
    BoxHits hits;
    bp.aabbTest(min, max, hits);
    return hits.ids;
  }

  FixedApart filter;
  SweepBroadphase bp{btVector3(-kExtent, -kExtent, -kExtent), btVector3(kExtent, kExtent, kExtent), 2048};
  std::vector<btBroadphaseProxy*> proxyOf;  // by thing id; null when not in
};

struct BatchCase {
  const char* name;
  int before;   // placed one by one first
  int removed;  // of those, taken out again one by one before the batch comes
  int batch;    // then placed: one by one in the reference, at once in the other
  float step;   // lattice of the positions
  bool outside;
};

class Batches : public ::testing::TestWithParam<BatchCase> {
 protected:
  static constexpr int kSpare = 40;  // things for after the batch

  Batches()
      : things(static_cast<size_t>(GetParam().before + GetParam().batch + kSpare)),
        ref(things.size()),
        bulk(things.size()),
        n(0x5eed0000u + static_cast<uint64_t>(GetParam().before * 7 + GetParam().batch)) {
    const BatchCase& c = GetParam();
    for (size_t i = 0; i < things.size(); ++i) {
      things[i].id = static_cast<int>(i);
      things[i].fixed = n.Below(10) < 7;
      Shape(things[i], n, c.step, c.outside);
    }
    for (int i = 0; i < c.before; ++i) {
      ref.AddOne(things[i]);
      bulk.AddOne(things[i]);
    }
    for (int k = 0; k < c.removed;) {
      const Thing& t = things[n.Below(static_cast<unsigned>(c.before))];
      if (!ref.proxyOf[t.id]) continue;
      ref.RemoveOne(t);
      bulk.RemoveOne(t);
      ++k;
    }
    std::vector<Thing*> batch;
    for (int i = c.before; i < c.before + c.batch; ++i) {
      ref.AddOne(things[i]);
      batch.push_back(&things[i]);
    }
    bulk.AddAtOnce(batch);
  }

  std::vector<Thing*> Present() {
    std::vector<Thing*> out;
    for (Thing& t : things)
      if (ref.proxyOf[t.id]) out.push_back(&t);
    return out;
  }
  bool InBatch(int id) const { return id >= GetParam().before && id < GetParam().before + GetParam().batch; }

  std::vector<Thing> things;
  Broadphase ref, bulk;
  Numbers n;
};

TEST_P(Batches, GiveThePairsAndHandlesOfOneByOne) {
  const auto pairs = ref.Pairs();
  EXPECT_EQ(bulk.Pairs(), pairs);
  // The batch made pairs, and the filter refused overlaps: the comparison covers both.
  EXPECT_TRUE(std::any_of(pairs.begin(), pairs.end(), [&](auto p) { return InBatch(p.first) || InBatch(p.second); }));
  EXPECT_GT(ref.filter.refused, 0);
  EXPECT_EQ(bulk.bp.proxyCount(), ref.bp.proxyCount());
  for (const Thing* t : Present()) {
    ASSERT_NE(bulk.proxyOf[t->id], nullptr) << t->id;
    EXPECT_EQ(bulk.proxyOf[t->id]->getUid(), ref.proxyOf[t->id]->getUid()) << t->id;
  }
}

TEST_P(Batches, KeepThePairsOfOneByOneAsTheyMove) {
  // Bullet moves a proxy by sorting its edges from where the batch put them: wrong edge order or
  // indices show as pairs that differ.
  const std::vector<Thing*> present = Present();
  for (int round = 0; round < 300; ++round) {
    Thing& t = *present[n.Below(static_cast<unsigned>(present.size()))];
    if (n.Below(2)) {
      Shape(t, n, GetParam().step, GetParam().outside);
    } else {  // a small step, as a moving body takes
      const float dx = 0.25f * (static_cast<float>(n.Below(5)) - 2.f);
      const float dy = 0.25f * (static_cast<float>(n.Below(5)) - 2.f);
      const btVector3 d(dx, dy, 0.f);
      t.min += d;
      t.max += d;
    }
    ref.Move(t);
    bulk.Move(t);
    ASSERT_EQ(bulk.Pairs(), ref.Pairs()) << "after move " << round << " of " << t.id;
  }
}

TEST_P(Batches, AnswerRaysAndBoxesAsOneByOne) {
  const std::vector<Thing*> present = Present();
  // A ray down through the middle of each proxy finds it (of those with a middle: a ray along a
  // face of no width slips past in Bullet's test).
  for (const Thing* t : present) {
    if (!(t->min.x() < t->max.x() && t->min.z() < t->max.z())) continue;
    const btVector3 c = t->Centre();
    EXPECT_EQ(bulk.Ray(c + btVector3(0, 100, 0), c - btVector3(0, 100, 0)).count(t->id), 1u) << t->id;
  }
  size_t inBoxes = 0, onRays = 0;
  for (int i = 0; i < 60; ++i) {
    Thing probe;
    Shape(probe, n, 0.5f, false);
    const std::set<int> inBox = bulk.Box(probe.min, probe.max);
    inBoxes += inBox.size();
    std::set<int> expected;
    for (const Thing* t : present)
      if (TestAabbAgainstAabb2(probe.min, probe.max, t->min, t->max)) expected.insert(t->id);
    EXPECT_EQ(inBox, expected) << "box " << i;
    EXPECT_EQ(inBox, ref.Box(probe.min, probe.max)) << "box " << i;
    const btVector3 to = probe.max + btVector3(3, -2, 1);
    const std::set<int> onRay = bulk.Ray(probe.min, to);
    onRays += onRay.size();
    EXPECT_EQ(onRay, ref.Ray(probe.min, to)) << "ray " << i;
  }
  EXPECT_GT(inBoxes, 0u);
  EXPECT_GT(onRays, 0u);
}

TEST_P(Batches, TakeABatchOutAsOneByOne) {
  // About half of what is there, old and new, in a jumbled order.
  std::vector<Thing*> going, present = Present();
  for (Thing* t : present)
    if (n.Below(2)) going.push_back(t);
  for (size_t i = going.size(); i > 1; --i) std::swap(going[i - 1], going[n.Below(static_cast<unsigned>(i))]);
  ASSERT_GT(going.size(), 1u);
  for (const Thing* t : going) ref.RemoveOne(*t);
  bulk.RemoveAtOnce(going);

  EXPECT_EQ(bulk.Pairs(), ref.Pairs());
  EXPECT_EQ(bulk.bp.proxyCount(), ref.bp.proxyCount());
  for (int i = 0; i < 30; ++i) {
    Thing probe;
    Shape(probe, n, 0.5f, false);
    EXPECT_EQ(bulk.Box(probe.min, probe.max), ref.Box(probe.min, probe.max)) << "box " << i;
  }
  // The freed handles are handed out again in the same order, and the lists still work.
  const int first = GetParam().before + GetParam().batch;
  for (int i = first; i < first + kSpare; ++i) {
    ref.AddOne(things[i]);
    bulk.AddOne(things[i]);
    EXPECT_EQ(bulk.proxyOf[i]->getUid(), ref.proxyOf[i]->getUid()) << i;
  }
  EXPECT_EQ(bulk.Pairs(), ref.Pairs());
  present = Present();
  for (int round = 0; round < 100; ++round) {
    Thing& t = *present[n.Below(static_cast<unsigned>(present.size()))];
    Shape(t, n, GetParam().step, GetParam().outside);
    ref.Move(t);
    bulk.Move(t);
    ASSERT_EQ(bulk.Pairs(), ref.Pairs()) << "after move " << round << " of " << t.id;
  }
}

INSTANTIATE_TEST_SUITE_P(
    PhysicsBroadphase, Batches,
    ::testing::Values(BatchCase{"IntoAnEmptyWorld", 0, 0, 300, 0.25f, false},
                      BatchCase{"BesideProxiesPlacedOneByOne", 150, 0, 200, 0.25f, false},
                      BatchCase{"IntoFreedHandlesAmongMore", 220, 70, 60, 0.25f, false},
                      BatchCase{"OnSharedPositions", 100, 0, 200, 2.f, false},
                      BatchCase{"ReachingOutOfTheWorld", 60, 0, 150, 0.5f, true},
                      BatchCase{"OfTwo", 300, 0, 2, 0.5f, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhysicsBroadphase, ABatchBeyondTheRoomLeftGetsProxiesUpToTheRoom) {
  SweepBroadphase bp(btVector3(-10, -10, -10), btVector3(10, 10, 10), 8);
  std::vector<Thing> things(11);
  for (int i = 0; i < 11; ++i) {
    things[i].id = i;
    things[i].min = btVector3(static_cast<float>(i) - 5.f, 0, 0);
    things[i].max = things[i].min + btVector3(1.5f, 1, 1);
  }
  std::vector<btBroadphaseProxy*> first;
  for (int i = 0; i < 5; ++i)
    first.push_back(bp.createProxy(things[i].min, things[i].max, BOX_SHAPE_PROXYTYPE, &things[i], 1, -1, nullptr));
  std::vector<SweepBroadphase::NewProxy> entries;
  for (int i = 5; i < 11; ++i)
    entries.push_back({things[i].min, things[i].max, BOX_SHAPE_PROXYTYPE, &things[i], 1, -1});
  std::vector<btBroadphaseProxy*> out(entries.size());
  bp.CreateProxies(entries, out, nullptr);
  EXPECT_EQ(bp.proxyCount(), 8u);
  for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i] != nullptr, i < 3) << i;
  // Neighbours overlap: 0-1, 1-2, ... 6-7.
  EXPECT_EQ(bp.getOverlappingPairCache()->getNumOverlappingPairs(), 7);
  std::vector<btBroadphaseProxy*> all = first;
  all.insert(all.end(), out.begin(), out.begin() + 3);
  bp.DestroyProxies(all, nullptr);
  EXPECT_EQ(bp.proxyCount(), 0u);
  EXPECT_EQ(bp.getOverlappingPairCache()->getNumOverlappingPairs(), 0);
}

}  // namespace
