#include "platform/physics_broadphase.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vn {

namespace {
// Bullet's 32-bit sweep and prune: positions are 31 bits, the lowest tells a max edge from a min.
constexpr unsigned kHandleMask = 0xfffffffe;
constexpr unsigned kHandleSentinel = 0x7fffffff;
}  // namespace

SweepBroadphase::SweepBroadphase(const btVector3& worldMin, const btVector3& worldMax, unsigned maxProxies)
    : btAxisSweep3Internal<unsigned int>(worldMin, worldMax, kHandleMask, kHandleSentinel, maxProxies) {}

void SweepBroadphase::Reindex(int axis, unsigned from, unsigned end) {
  const Edge* edges = m_pEdges[axis];
  for (unsigned i = from; i < end; ++i) {
    Handle& h = m_pHandles[edges[i].m_handle];
    if (edges[i].IsMax())
      h.m_maxEdges[axis] = i;
    else
      h.m_minEdges[axis] = i;
  }
}

void SweepBroadphase::CreateProxies(std::span<const NewProxy> entries, std::span<btBroadphaseProxy*> out,
                                    btDispatcher* dispatcher) {
  std::fill(out.begin(), out.end(), nullptr);
  const size_t n = std::min<size_t>({entries.size(), out.size(), capacity() - m_numHandles});
  if (n == 0) return;
  if (n == 1) {  // one alone is as quick on Bullet's own path
    const NewProxy& e = entries[0];
    out[0] = createProxy(e.aabbMin, e.aabbMax, e.shapeType, e.owner, e.group, e.mask, dispatcher);
    out[0]->m_aabbMin = e.aabbMin;
    out[0]->m_aabbMax = e.aabbMax;
    return;
  }

  // Handles in the order createProxy would take them; rank_[h] is 1 + the entry's index, 0 for
  // proxies that were there before.
  if (rank_.size() < m_maxHandles) rank_.assign(m_maxHandles, 0);
  const unsigned oldEdges = m_numHandles * 2;  // edges 1..oldEdges, then the closing sentinel
  std::vector<unsigned> handles(n);
  std::vector<unsigned> lo(3 * n), hi(3 * n);
  for (size_t i = 0; i < n; ++i) {
    const NewProxy& e = entries[i];
    const unsigned h = allocHandle();
    Handle* p = getHandle(h);
    p->m_uniqueId = static_cast<int>(h);
    p->m_clientObject = e.owner;
    p->m_collisionFilterGroup = e.group;
    p->m_collisionFilterMask = e.mask;
    p->m_aabbMin = e.aabbMin;
    p->m_aabbMax = e.aabbMax;
    p->m_dbvtProxy = nullptr;
    quantize(&lo[3 * i], e.aabbMin, 0);
    quantize(&hi[3 * i], e.aabbMax, 1);
    handles[i] = h;
    rank_[h] = static_cast<unsigned>(i + 1);
  }

  // Each axis: the new edges sorted by position, ties in entry order, then merged from the top
  // down into the sorted list, an old edge staying below a new one at the same position. That is
  // where createProxy's sorting down from the top leaves them, one after the other.
  const unsigned total = oldEdges + static_cast<unsigned>(2 * n);
  std::vector<uint64_t> keys(2 * n);
  for (int axis = 0; axis < 3; ++axis) {
    for (size_t i = 0; i < n; ++i) {
      keys[2 * i] = uint64_t(lo[3 * i + axis]) << 32 | i;
      keys[2 * i + 1] = uint64_t(hi[3 * i + axis]) << 32 | i;
    }
    std::sort(keys.begin(), keys.end());
    Edge* edges = m_pEdges[axis];
    const Edge closing = edges[oldEdges + 1];
    long j = oldEdges, k = static_cast<long>(2 * n) - 1;
    unsigned w = total;
    while (k >= 0) {
      const auto pos = static_cast<unsigned>(keys[k] >> 32);
      if (j >= 1 && edges[j].m_pos > pos) {
        edges[w--] = edges[j--];
      } else {
        edges[w].m_pos = pos;
        edges[w].m_handle = handles[keys[k] & 0xffffffffu];
        --w;
        --k;
      }
    }
    edges[total + 1] = closing;
    Reindex(axis, static_cast<unsigned>(j + 1), total + 2);
  }

  // The new pairs: a sweep along the axis where the fewest intervals overlap one of the new ones.
  // On the other two axes the edge indices tell overlap (a min and a max never share a position).
  int axis = 0;
  uint64_t best = UINT64_MAX;
  for (int a = 0; a < 3; ++a) {
    uint64_t cost = 0, openOld = 0, openNew = 0;
    const Edge* edges = m_pEdges[a];
    for (unsigned i = 1; i <= total; ++i) {
      const bool fresh = rank_[edges[i].m_handle] != 0;
      uint64_t& open = fresh ? openNew : openOld;
      if (edges[i].IsMax()) {
        --open;
      } else {
        cost += fresh ? openOld + openNew : openNew;
        ++open;
      }
    }
    if (cost < best) {
      best = cost;
      axis = a;
    }
  }
  const int axis1 = (1 << axis) & 3, axis2 = (1 << axis1) & 3;
  if (slot_.size() < m_maxHandles) slot_.assign(m_maxHandles, 0);
  // The intervals open at the sweep's position, with their edge indices on the other two axes at
  // hand (the handles themselves lie all over memory).
  struct Open {
    unsigned lo1, hi1, lo2, hi2, handle;
  };
  std::vector<Open> activeOld, activeNew;
  // (rank of the later one of the two) << 32 | the other's handle: the order createProxy would
  // have found them in, one new proxy after the other.
  std::vector<uint64_t> found;
  const Edge* edges = m_pEdges[axis];
  for (unsigned i = 1; i <= total; ++i) {
    const unsigned h = edges[i].m_handle;
    const unsigned r = rank_[h];
    std::vector<Open>& active = r ? activeNew : activeOld;
    const Handle* ph = getHandle(h);
    // Bounds turned inside out (not a number somewhere) open nothing.
    if (ph->m_maxEdges[axis] < ph->m_minEdges[axis]) continue;
    if (edges[i].IsMax()) {
      const unsigned s = slot_[h];
      active[s] = active.back();
      slot_[active[s].handle] = s;
      active.pop_back();
      continue;
    }
    const Open me{ph->m_minEdges[axis1], ph->m_maxEdges[axis1], ph->m_minEdges[axis2], ph->m_maxEdges[axis2], h};
    auto meet = [&](const std::vector<Open>& others) {
      for (const Open& o : others) {
        if (o.hi1 < me.lo1 || me.hi1 < o.lo1 || o.hi2 < me.lo2 || me.hi2 < o.lo2) continue;
        Handle* po = getHandle(o.handle);
        if (!m_pairCache->needsBroadphaseCollision(getHandle(h), po)) continue;
        const unsigned ro = rank_[o.handle];
        found.push_back(ro > r ? uint64_t(ro) << 32 | h : uint64_t(r) << 32 | o.handle);
      }
    };
    if (r) meet(activeOld);
    meet(activeNew);
    slot_[h] = static_cast<unsigned>(active.size());
    active.push_back(me);
  }
  std::sort(found.begin(), found.end());
  for (uint64_t f : found) {
    Handle* later = getHandle(handles[(f >> 32) - 1]);
    Handle* other = getHandle(static_cast<unsigned>(f & 0xffffffffu));
    m_pairCache->addOverlappingPair(later, other);  // the filter has the last word
    if (m_userPairCallback) m_userPairCallback->addOverlappingPair(later, other);
  }

  if (m_raycastAccelerator) AddRayProxies(entries.first(n), handles, dispatcher);
  for (size_t i = 0; i < n; ++i) {
    out[i] = getHandle(handles[i]);
    rank_[handles[i]] = 0;
  }
}

namespace {

// A leaf to build the ray accelerator's tree over: its centre, and its place in the batch.
struct TreeItem {
  btScalar centre[3];
  unsigned index;
};

// The bounding volume tree over items[b, e): split in two halves at the median centre along the
// axis where the centres spread most, ties by place in the batch. The shape depends only on the
// leaves' bounds, never on addresses.
btDbvtNode* BuildTree(btDbvtNode* const* leaves, TreeItem* b, TreeItem* e, btDbvtNode* parent) {
  if (e - b == 1) {
    btDbvtNode* leaf = leaves[b->index];
    leaf->parent = parent;
    return leaf;
  }
  btScalar lo[3] = {b->centre[0], b->centre[1], b->centre[2]}, hi[3] = {lo[0], lo[1], lo[2]};
  for (const TreeItem* i = b + 1; i < e; ++i)
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], i->centre[a]);
      hi[a] = std::max(hi[a], i->centre[a]);
    }
  int axis = 0;
  for (int a = 1; a < 3; ++a)
    if (hi[a] - lo[a] > hi[axis] - lo[axis]) axis = a;
  TreeItem* mid = b + (e - b) / 2;
  std::nth_element(b, mid, e, [axis](const TreeItem& x, const TreeItem& y) {
    return x.centre[axis] != y.centre[axis] ? x.centre[axis] < y.centre[axis] : x.index < y.index;
  });
  // Allocated as btDbvt allocates its nodes, which frees them when they are no longer needed.
  auto* node = new (btAlignedAlloc(sizeof(btDbvtNode), 16)) btDbvtNode();
  node->parent = parent;
  node->childs[0] = BuildTree(leaves, b, mid, node);
  node->childs[1] = BuildTree(leaves, mid, e, node);
  Merge(node->childs[0]->volume, node->childs[1]->volume, node->volume);
  return node;
}

}  // namespace

void SweepBroadphase::AddRayProxies(std::span<const NewProxy> entries, std::span<const unsigned> handles,
                                    btDispatcher* dispatcher) {
  // Bullet's ray accelerator is a bounding volume tree that grows by inserting one leaf at a time
  // where it is nearest. Fed a scene's colliders in their order, row after row, it grows into a
  // chain hundreds deep: slow to build and slow to cast through.
  btDbvt& tree = m_raycastAccelerator->m_sets[0];
  const size_t n = entries.size();
  auto make = [&](size_t i) {
    const NewProxy& e = entries[i];
    btBroadphaseProxy* p =
        m_raycastAccelerator->createProxy(e.aabbMin, e.aabbMax, e.shapeType, e.owner, e.group, e.mask, dispatcher);
    getHandle(handles[i])->m_dbvtProxy = p;
    return static_cast<btDbvtProxy*>(p);
  };
  constexpr size_t kBuildAtLeast = 16;
  if (n < kBuildAtLeast || n < static_cast<size_t>(tree.m_leaves)) {
    // Fewer than are there already: inserted one by one, in a scrambled (but fixed) order.
    std::vector<unsigned> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = static_cast<unsigned>(i);
    uint64_t s = 0x9e3779b97f4a7c15ull;
    for (size_t i = n; i > 1; --i) {
      s = s * 6364136223846793005ull + 1442695040888963407ull;
      std::swap(order[i - 1], order[(s >> 33) % i]);
    }
    for (unsigned i : order) make(i);
    return;
  }
  // As many or more: each leaf made alone (the tree set aside meanwhile), a balanced tree built
  // over them, and that hung beside what was there.
  btDbvtNode* before = tree.m_root;
  std::vector<btDbvtNode*> leaves(n);
  std::vector<TreeItem> items(n);
  for (size_t i = 0; i < n; ++i) {
    tree.m_root = nullptr;
    leaves[i] = make(i)->leaf;
    const btVector3 c = leaves[i]->volume.Center();
    items[i] = {{c.x(), c.y(), c.z()}, static_cast<unsigned>(i)};
  }
  btDbvtNode* added = BuildTree(leaves.data(), items.data(), items.data() + n, nullptr);
  if (!before) {
    tree.m_root = added;
    return;
  }
  auto* root = new (btAlignedAlloc(sizeof(btDbvtNode), 16)) btDbvtNode();
  root->childs[0] = before;
  root->childs[1] = added;
  before->parent = added->parent = root;
  Merge(before->volume, added->volume, root->volume);
  tree.m_root = root;
}

void SweepBroadphase::DestroyProxies(std::span<btBroadphaseProxy* const> proxies, btDispatcher* dispatcher) {
  if (proxies.empty()) return;
  if (proxies.size() == 1) {
    destroyProxy(proxies[0], dispatcher);
    return;
  }
  if (rank_.size() < m_maxHandles) rank_.assign(m_maxHandles, 0);
  std::vector<unsigned> going;
  going.reserve(proxies.size());
  for (btBroadphaseProxy* p : proxies) {
    const auto h = static_cast<unsigned>(p->getUid());
    if (rank_[h]) continue;
    rank_[h] = 1;
    going.push_back(h);
  }

  // Their pairs, from the back: removing one moves the last pair into its place, and that one
  // has been looked at already.
  btBroadphasePairArray& pairs = m_pairCache->getOverlappingPairArray();
  for (int i = pairs.size() - 1; i >= 0; --i) {
    btBroadphaseProxy* p0 = pairs[i].m_pProxy0;
    btBroadphaseProxy* p1 = pairs[i].m_pProxy1;
    if (!rank_[p0->getUid()] && !rank_[p1->getUid()]) continue;
    m_pairCache->removeOverlappingPair(p0, p1, dispatcher);
    if (m_userPairCallback) m_userPairCallback->removeOverlappingPair(p0, p1, dispatcher);
  }

  for (unsigned h : going) {
    Handle* p = getHandle(h);
    if (m_raycastAccelerator && p->m_dbvtProxy) m_raycastAccelerator->destroyProxy(p->m_dbvtProxy, dispatcher);
    p->m_dbvtProxy = nullptr;
  }

  // The edges that stay close up in their order, as removeHandle leaves them.
  const unsigned oldEdges = m_numHandles * 2;
  for (int axis = 0; axis < 3; ++axis) {
    Edge* edges = m_pEdges[axis];
    unsigned w = 1;
    for (unsigned r = 1; r <= oldEdges; ++r) {
      if (rank_[edges[r].m_handle]) continue;
      if (w != r) {
        edges[w] = edges[r];
        Handle& h = m_pHandles[edges[w].m_handle];
        if (edges[w].IsMax())
          h.m_maxEdges[axis] = w;
        else
          h.m_minEdges[axis] = w;
      }
      ++w;
    }
    for (unsigned r = w; r <= oldEdges + 1; ++r) {
      edges[r].m_pos = m_handleSentinel;
      edges[r].m_handle = 0;
    }
    m_pHandles[0].m_maxEdges[axis] = w;
  }

  // Freed in the order given, so the next proxies get the same handles as after destroyProxy.
  for (unsigned h : going) {
    freeHandle(h);
    rank_[h] = 0;
  }
}

}  // namespace vn
