/*
 * Gives the game its platform services: a data folder, a hashed device id, random bytes, an https
 * opener and a system description. Overrides sit in globals behind one mutex; readers copy them
 * out under the lock and do their file, process or callback work after releasing it. The device id
 * runs from a machine id file through Trim and HmacSha256, which is built on the local Sha256
 * class, to hex text. A setter affects only calls that read its global afterwards, so overrides
 * belong before the first use.
 */
#include "platform/os.h"

#include <spawn.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/log.h"

namespace vn::os {
namespace {

// Guards the three globals below. It is not recursive, so code holding it must not call another
// function here that locks it.
std::mutex g_mu;
std::filesystem::path g_dataOverride;
std::filesystem::path g_machineIdFile;
std::function<bool(std::string_view)> g_urlOpener;

// ---------------------------------------------------------------- SHA-256 (FIPS 180-4)

class Sha256 {
 public:
  // A full block is compressed at once, so used_ is between 0 and 63 whenever Update returns.
  // Input may therefore arrive in pieces of any size and give the same digest.
  void Update(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      block_[used_++] = p[i];
      if (used_ == 64) {
        Compress();
        used_ = 0;
      }
    }
    bits_ += static_cast<uint64_t>(n) * 8;
  }
  void Update(std::string_view s) { Update(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

  // Good for one digest per object: the padding goes into the running state and nothing is reset
  // afterwards. HmacSha256 makes a new Sha256 for each message for this reason.
  std::array<uint8_t, 32> Finish() {
    // Saved before padding, because the Update calls below add the padding bytes to bits_ as well.
    const uint64_t bits = bits_;
    const uint8_t one = 0x80, zero = 0;
    // The last block must end with the 8 length bytes, so zeros run until 56 bytes are used. For
    // "abc" that is 3 + 1 + 52 + 8 = 64. With 60 bytes waiting, the marker and 3 zeros finish that
    // block and 56 more zeros start another.
    Update(&one, 1);
    while (used_ != 56) Update(&zero, 1);
    uint8_t len[8];
    // Most significant byte first: a length of 24 bits becomes seven zero bytes and then 0x18.
    for (int i = 0; i < 8; ++i) len[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    Update(len, 8);
    std::array<uint8_t, 32> out{};
    for (int i = 0; i < 8; ++i)
      for (int k = 0; k < 4; ++k) out[4 * i + k] = static_cast<uint8_t>(h_[i] >> (24 - 8 * k));
    return out;
  }

 private:
  // n must be from 1 to 31; with 0 the left shift would be by 32, which is undefined for a 32-bit
  // value.
  static uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

  void Compress() {
    static constexpr uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    uint32_t w[64];
    // Assembled by shifts, so the words are the same on any host byte order: bytes 61 62 63 80
    // give 0x61626380.
    for (int i = 0; i < 16; ++i)
      w[i] = (uint32_t{block_[4 * i]} << 24) | (uint32_t{block_[4 * i + 1]} << 16) |
             (uint32_t{block_[4 * i + 2]} << 8) | uint32_t{block_[4 * i + 3]};
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
    for (int i = 0; i < 64; ++i) {
      const uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
      const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // Added, not assigned: this chains the block to the ones before it. The sums rely on unsigned
    // wraparound at 32 bits.
    h_[0] += a;
    h_[1] += b;
    h_[2] += c;
    h_[3] += d;
    h_[4] += e;
    h_[5] += f;
    h_[6] += g;
    h_[7] += h;
  }

  uint32_t h_[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  uint8_t block_[64] = {};
  size_t used_ = 0;
  uint64_t bits_ = 0;
};

std::array<uint8_t, 32> HmacSha256(std::string_view key, std::string_view message) {
  std::array<uint8_t, 64> k{};
  // The key has to fill exactly one 64-byte block. A longer one is replaced by its 32-byte digest,
  // and a shorter one keeps the zeros k starts with.
  if (key.size() > k.size()) {
    Sha256 h;
    h.Update(key);
    const auto d = h.Finish();
    std::copy(d.begin(), d.end(), k.begin());
  } else {
    std::copy(key.begin(), key.end(), k.begin());
  }
  std::array<uint8_t, 64> ipad{}, opad{};
  for (size_t i = 0; i < k.size(); ++i) {
    ipad[i] = static_cast<uint8_t>(k[i] ^ 0x36);
    opad[i] = static_cast<uint8_t>(k[i] ^ 0x5c);
  }
  Sha256 inner;
  inner.Update(ipad.data(), ipad.size());
  inner.Update(message);
  const auto innerDigest = inner.Finish();
  Sha256 outer;
  outer.Update(opad.data(), opad.size());
  outer.Update(innerDigest.data(), innerDigest.size());
  return outer.Finish();
}

std::string Trim(std::string s) {
  const char* ws = " \t\r\n";
  const size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  // Cannot fail once b was found, and e is at least b. For " ab\n", b is 1 and e is 2, so two
  // characters are kept.
  const size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

TextResult ReadMachineId(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return {false, {}, "cannot read " + file.string()};
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string id = Trim(ss.str());
  // "uninitialized" is what systemd leaves there early in a first boot.
  if (id.empty() || id == "uninitialized") return {false, {}, file.string() + " holds no machine id"};
  return {true, id, {}};
}

std::string OsReleaseName() {
  std::ifstream in("/etc/os-release");
  std::string line;
  while (std::getline(in, line)) {
    // rfind with position 0 tests only the start of the line, and 12 below is the length of
    // "PRETTY_NAME=".
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    std::string v = line.substr(12);
    // The size check keeps a lone quote from counting as both the opening and the closing one.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    return v;
  }
  return {};
}

}  // namespace

std::filesystem::path DataDirectory() {
  std::filesystem::path dir;
  {
    std::lock_guard lock(g_mu);
    dir = g_dataOverride;
  }
  if (dir.empty()) {
    // The XDG rules ignore a relative XDG_DATA_HOME.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && *xdg && std::filesystem::path(xdg).is_absolute())
      dir = std::filesystem::path(xdg) / "velonaut";
    else if (home && *home)
      dir = std::filesystem::path(home) / ".local" / "share" / "velonaut";
    else
      dir = std::filesystem::current_path() / "velonaut-data";
  }
  std::error_code ec;
  // Runs on every call, so a folder deleted meanwhile is made again. The error_code form reports
  // failure without throwing.
  std::filesystem::create_directories(dir, ec);
  if (ec) log::Error("data directory {} cannot be created: {}", dir.string(), ec.message());
  return dir;
}

void SetDataDirectoryOverride(std::filesystem::path path) {
  std::lock_guard lock(g_mu);
  g_dataOverride = std::move(path);
}

void SetMachineIdFile(std::filesystem::path file) {
  std::lock_guard lock(g_mu);
  g_machineIdFile = std::move(file);
}

TextResult DeviceUniqueIdentifier() {
  std::vector<std::filesystem::path> files;
  {
    std::lock_guard lock(g_mu);
    // A file set by SetMachineIdFile stands alone: when it cannot be used, the system's files are
    // not tried.
    if (!g_machineIdFile.empty())
      files = {g_machineIdFile};
    else
      files = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
  }
  std::string errors;
  for (const auto& f : files) {
    TextResult id = ReadMachineId(f);
    if (!id.ok) {
      errors += (errors.empty() ? "" : "; ") + id.error;
      continue;
    }
    // The machine id is the key and the fixed text the message. Changing that text, or the Trim
    // applied before, would give existing devices new ids.
    const auto digest = HmacSha256(id.value, "velonaut device id");
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    // Half of the 32-byte digest is used, two digits a byte: 0xa7 becomes "a7", and 16 bytes give
    // 32 digits.
    for (size_t i = 0; i < 16; ++i) {
      out += hex[digest[i] >> 4];
      out += hex[digest[i] & 15];
    }
    return {true, out, {}};
  }
  return {false, {}, "no device id: " + errors};
}

void EntropyBytes(std::span<uint8_t> out) {
  size_t got = 0;
  while (got < out.size()) {
    // getrandom may deliver fewer bytes than asked, so got marks how far the buffer is filled. The
    // fallback below continues from there and keeps what has already arrived.
    const ssize_t n = getrandom(out.data() + got, out.size() - got, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // no getrandom on this kernel: the library's device source below
  }
  if (got == out.size()) return;
  std::random_device rd;
  for (; got < out.size(); ++got) out[got] = static_cast<uint8_t>(rd());
}

int EntropyRange(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  // Widened before subtracting, since the distance between two ints can exceed an int: INT_MIN to
  // INT_MAX gives 4294967295.
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
  // Draws past the last whole multiple of the span are thrown back, so every value is equally likely.
  const uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  uint64_t v = 0;
  do {
    uint8_t b[8];
    EntropyBytes(b);
    v = 0;
    for (uint8_t x : b) v = (v << 8) | x;
  } while (v >= limit);
  return static_cast<int>(minInclusive + static_cast<int64_t>(v % span));
}

TextResult AndroidSecureSetting(std::string_view name) {
  return {false, {}, "no Android settings provider on this platform (asked for " + std::string(name) + ")"};
}

bool IsOpenableUrl(std::string_view url) {
  static constexpr std::string_view kScheme = "https://";
  if (url.size() <= kScheme.size()) return false;
  for (size_t k = 0; k < kScheme.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(url[k])) != kScheme[k]) return false;
  const char first = url[kScheme.size()];
  if (first == '/' || first == '\\' || first == '@') return false;
  // Compared as unsigned, so bytes from 0x80 up pass; as signed chars they would be negative and
  // count as control characters.
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  return true;
}

void SetUrlOpener(std::function<bool(std::string_view)> opener) {
  std::lock_guard lock(g_mu);
  g_urlOpener = std::move(opener);
}

bool OpenUrl(std::string_view url) {
  if (!IsOpenableUrl(url)) {
    log::Error("OpenUrl: only https:// addresses are opened, not \"{}\"", url);
    return false;
  }
  std::function<bool(std::string_view)> opener;
  {
    std::lock_guard lock(g_mu);
    // Copied so the opener runs without the lock and may itself call SetUrlOpener without
    // deadlock.
    opener = g_urlOpener;
  }
  if (opener) return opener(url);
  // The address is one argument of the opener; no shell reads it.
  std::string arg(url);
  // argv takes writable, null-terminated strings, which a string_view does not promise; hence this
  // array and the copy in arg.
  char program[] = "xdg-open";
  char* argv[] = {program, arg.data(), nullptr};
  pid_t pid = 0;
  // Returns the error number itself instead of setting errno, so rc goes to strerror.
  const int rc = posix_spawnp(&pid, program, nullptr, nullptr, argv, ::environ);
  if (rc != 0) {
    log::Error("OpenUrl: cannot start xdg-open: {}", std::strerror(rc));
    return false;
  }
  // The opener hands the address to the browser and ends; it is reaped on a thread of its own so
  // the frame does not wait for it.
  std::thread([pid] {
    int st = 0;
    // Retries when a signal interrupts the wait; otherwise the ended child would stay a zombie.
    // pid is captured by value because this thread outlives the call.
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

std::string OperatingSystem() {
  std::string out;
  utsname u{};
  if (uname(&u) == 0)
    out = std::string(u.sysname) + " " + u.release + " " + u.machine;
  else
    out = "Unknown";
  // Added even when uname failed, so the result can read "Unknown (...)".
  const std::string distro = OsReleaseName();
  if (!distro.empty()) out += " (" + distro + ")";
  return out;
}

}  // namespace vn::os
