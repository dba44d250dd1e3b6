#pragma once
// The broadphase of the physics world: Bullet's 32-bit sweep and prune, which keeps every
// object's bounds sorted along the three axes by integer position. The pairs it reports depend
// only on the objects and the order they came in, never on memory addresses, so a run repeats
// bit for bit (replays depend on it).
//
// Bullet adds an object by sorting its six edges into place one step at a time, which costs time
// in the number of objects already there; loading a scene of N colliders that way costs N^2.
// CreateProxies places a whole batch at once instead: the new edges are sorted among themselves,
// merged with the sorted lists in one pass, and the new pairs found by one sweep along the axis
// with the fewest overlaps. DestroyProxies takes a batch out in one pass the same way. Both leave
// the broadphase as Bullet's one-at-a-time path would: the same handles, the same edge lists, the
// same set of pairs, each admitted by the pair cache's filter. What differs is the order of the
// pairs in the pair cache (still the same on every run) and the shape of the tree Bullet keeps
// beside the lists to answer rays and box queries, which is built balanced for a large batch.
#include <btBulletCollisionCommon.h>

#include <span>
#include <vector>

namespace vn {

class SweepBroadphase final : public btAxisSweep3Internal<unsigned int> {
 public:
  // Room for maxProxies objects at once. Bullet allocates the room up front: 136 bytes a proxy
  // (its handle and six edges), whether used or not.
  SweepBroadphase(const btVector3& worldMin, const btVector3& worldMax, unsigned maxProxies);

  struct NewProxy {
    btVector3 aabbMin, aabbMax;
    int shapeType = 0;
    void* owner = nullptr;  // the proxy's client object
    int group = btBroadphaseProxy::DefaultFilter;
    int mask = btBroadphaseProxy::AllFilter;
  };
  // Creates one proxy per entry, as createProxy would one after the other; out[i] belongs to
  // entries[i]. Entries beyond the room left get no proxy (null).
  void CreateProxies(std::span<const NewProxy> entries, std::span<btBroadphaseProxy*> out, btDispatcher* dispatcher);
  // Destroys the proxies with their pairs, as destroyProxy would one after the other.
  void DestroyProxies(std::span<btBroadphaseProxy* const> proxies, btDispatcher* dispatcher);

  unsigned proxyCount() const { return m_numHandles; }
  unsigned capacity() const { return m_maxHandles - 1; }  // handle 0 is the sentinel

 private:
  // Rewrites the edge indices the handles keep, for the edges of one axis from `from` on.
  void Reindex(int axis, unsigned from, unsigned end);
  // The ray accelerator's proxies for a batch just placed.
  void AddRayProxies(std::span<const NewProxy> entries, std::span<const unsigned> handles, btDispatcher* dispatcher);

  // Scratch per handle, all zero between calls: which proxies are in the batch, and where an
  // active one sits in the sweep's lists.
  std::vector<unsigned> rank_, slot_;
};

}  // namespace vn
