/*
 * Keeps the three service hosts in one shared object and derives the endpoint addresses from them.
 * LoadHosts starts from the current hosts, replaces those for which CheckHost finds no objection,
 * and passes the result to UseHosts, which rewrites the address strings. A read or parse failure
 * returns before that step, so hosts and addresses stay in line with each other.
 */
#include "shell/config_api.h"

#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "platform/log.h"

namespace vn {

namespace {

// A function-local static is built on first use, so it is ready even for a call made during static
// initialisation.
ConfigApi::Hosts& Current() {
  static ConfigApi::Hosts hosts;
  return hosts;
}

// An empty host gives an empty address, not the bare path "/servers".
std::string Join(const std::string& host, std::string_view path) { return host.empty() ? std::string() : host + std::string(path); }

std::string WithoutTrailingSlash(std::string host) {
  while (!host.empty() && host.back() == '/') host.pop_back();
  return host;
}

}  // namespace

void ConfigApi::UseHosts(const Hosts& given) {
  Hosts& h = Current();
  h.config = WithoutTrailingSlash(given.config);
  h.info = WithoutTrailingSlash(given.info);
  h.website = WithoutTrailingSlash(given.website);
  urlMainConfig = Join(h.config, "/zarn-config.json");
  urlServers = Join(h.info, "/servers");
  urlGetCode = Join(h.info, "/code/{0}/{1}");
  urlJoinCode = Join(h.info, "/room/{0}");
  urlInfoTotal = Join(h.info, "/infototal");
  InfoServerMapURL = Join(h.info, "/map/");
  urlUpdateCheck = Join(h.info, "/zarn-update.json");
  urlOffers = Join(h.info, "/zarn-offers.json");
  urlGdrpLearnMode = Join(h.website, "/gdprlearnmore.html");
}

const ConfigApi::Hosts& ConfigApi::hosts() { return Current(); }

// The answer is the tail of a sentence: LoadHosts logs it right after the key and the file name.
std::string ConfigApi::CheckHost(std::string_view host) {
  if (host.empty()) return {};
  std::string_view rest;
  if (host.rfind("https://", 0) == 0)
    rest = host.substr(8);
  else if (host.rfind("http://", 0) == 0)
    rest = host.substr(7);
  else
    return "must start with http:// or https://";
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  if (rest.empty()) return "names no host";
  for (char c : rest) {
    // Where char is signed, a byte such as 0xC3 would be negative and count as a control character
    // without this cast.
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return "holds a blank or a control character";
    // Trailing slashes are already gone, so a slash found here has a path behind it; a colon
    // passes, for the port.
    if (c == '/' || c == '?' || c == '#' || c == '@' || c == '\\') return "must be a host (and port) alone, without a path";
  }
  return {};
}

bool ConfigApi::LoadHosts(const std::filesystem::path& file) {
  std::string text, error;
  if (!ReadTextFile(file, text, error)) {
    log::Error("hosts: {}; the hosts stay {}, {}, {}", error, hosts().config, hosts().info, hosts().website);
    return false;
  }
  nlohmann::json doc;
  if (!ParseJson(text, doc, error) || !doc.is_object()) {
    log::Error("hosts: {} is not a JSON object{}{}", file.string(), error.empty() ? "" : ": ", error);
    return false;
  }
  // Edits go to a copy, so a missing or refused key keeps its current host.
  Hosts h = hosts();
  auto take = [&](const char* key, std::string& out) {
    if (!doc.contains(key)) return;
    const nlohmann::json& v = doc[key];
    if (!v.is_string()) {
      log::Error("hosts: \"{}\" in {} must be a text, not {}; it stays {}", key, file.string(), v.dump(), out);
      return;
    }
    const std::string host = v.get<std::string>();
    if (const std::string why = CheckHost(host); !why.empty()) {
      log::Error("hosts: \"{}\" in {} {} (\"{}\"); it stays {}", key, file.string(), why, host, out);
      return;
    }
    out = host;
  };
  take("config", h.config);
  take("info", h.info);
  take("website", h.website);
  for (auto it = doc.begin(); it != doc.end(); ++it)
    if (it.key() != "config" && it.key() != "info" && it.key() != "website")
      log::Warning("hosts: {} names an unknown setting \"{}\"", file.string(), it.key());
  UseHosts(h);
  return true;
}

std::filesystem::path ConfigApi::DefaultHostsFile() {
  return std::filesystem::path(VELONAUT_SOURCE_DATA_DIR) / "settings" / "hosts.json";
}

}  // namespace vn
