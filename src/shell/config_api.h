#pragma once
// ConfigApi: the addresses of every HTTP endpoint the game calls. The hosts are settings
// (data/settings/hosts.json); the paths are fixed here. Until the hosts document is read, and for
// any host it does not name well, the development server on this machine is used. A host set to ""
// means no such service: its addresses are "" and nothing is fetched from them.
#include <filesystem>
#include <string>
#include <string_view>

namespace vn {

class ConfigApi {
 public:
  ConfigApi() = delete;

  // The development game server and info service (server/, scripts/server).
  static constexpr std::string_view kDevelopmentHost = "http://127.0.0.1:8888";

 private:
  static std::string Dev(std::string_view path) { return std::string(kDevelopmentHost) + std::string(path); }

 public:

  static inline std::string urlMainConfig = Dev("/zarn-config.json");     // configuration host + "/zarn-config.json"
  static inline std::string urlServers = Dev("/servers");        // info host + "/servers"
  static inline std::string urlGetCode = Dev("/code/{0}/{1}");        // info host + "/code/{0}/{1}" (server name, room name)
  static inline std::string urlJoinCode = Dev("/room/{0}");       // info host + "/room/{0}" (room code)
  static inline std::string urlInfoTotal = Dev("/infototal");      // info host + "/infototal"
  static inline std::string InfoServerMapURL = Dev("/map/");  // info host + "/map/" (the server map name follows)
  static inline std::string urlUpdateCheck = Dev("/zarn-update.json");    // info host + "/zarn-update.json"
  static inline std::string urlOffers = Dev("/zarn-offers.json");         // info host + "/zarn-offers.json"
  static inline std::string urlGdrpLearnMode = Dev("/gdprlearnmore.html");  // website host + "/gdprlearnmore.html"
  // "" until the remote configuration's "url_stats_api" sets it.
  static inline std::string urlStatsApi;

  struct Hosts {
    std::string config{kDevelopmentHost}, info{kDevelopmentHost}, website{kDevelopmentHost};
  };
  // Rebuilds every address but urlStatsApi from `hosts` (a trailing "/" of a host is dropped).
  static void UseHosts(const Hosts& hosts);
  static const Hosts& hosts();

  // Reads the hosts document: an object with the texts "config", "info" and "website", each an
  // http:// or https:// address without a path, or "". A file that cannot be read or parsed is
  // logged and changes nothing; a key that is absent keeps its host; a value that is no such
  // address is logged and keeps its host. Returns whether the document was read.
  static bool LoadHosts(const std::filesystem::path& file);
  // Why `host` cannot be a host setting ("" when it can).
  static std::string CheckHost(std::string_view host);

  // The shipped hosts document: data/settings/hosts.json of the game's data folder.
  static std::filesystem::path DefaultHostsFile();
};

}  // namespace vn
