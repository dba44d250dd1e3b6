#pragma once
// The platform's game services (sign-in and the player's account id). The process starts offline;
// a platform client, or a test's fake account, is installed with GameServices::Install.
#include <memory>
#include <string>

namespace vn {

class GameServices {
 public:
  virtual ~GameServices() = default;

  virtual bool IsSignedIn() const = 0;
  // The signed-in player's account id; "" while nobody is signed in.
  virtual std::string LocalUserId() const = 0;

  // The services in use. Never absent: offline until something else is installed.
  static GameServices& Current();
  // nullptr goes back to offline.
  static void Install(std::shared_ptr<GameServices> services);
};

// No game services on this device or build: nobody is ever signed in.
class OfflineGameServices final : public GameServices {
 public:
  bool IsSignedIn() const override { return false; }
  std::string LocalUserId() const override { return {}; }
};

}  // namespace vn
