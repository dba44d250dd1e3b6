#pragma once
// What the game asks of the operating system: where player data lives, who this device is, fresh
// random bytes for the install's identity, and a description of the system for diagnostics.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace vn::os {

// A text, or why there is none.
struct TextResult {
  bool ok = false;
  std::string value;  // when ok
  std::string error;  // when not ok
};

// The player data folder, created when missing: the override when one is set (--data-dir), else
// $XDG_DATA_HOME/velonaut, else $HOME/.local/share/velonaut. A folder that cannot be created is
// logged; the path is returned all the same and writers there report their own errors.
std::filesystem::path DataDirectory();
// An empty path removes the override.
void SetDataDirectoryOverride(std::filesystem::path path);

// The engine's device id: a stable 32-digit lowercase hex text derived from the machine id
// (/etc/machine-id, else /var/lib/dbus/machine-id). The machine id itself is never handed out, only
// a keyed hash of it, so the id we send to servers cannot be joined with other software's.
// Fails when no machine id can be read.
TextResult DeviceUniqueIdentifier();
// Reads the machine id from `file` instead of the system's files; an empty path restores them.
void SetMachineIdFile(std::filesystem::path file);

// Random bytes from the operating system's entropy pool. This is for what must differ from one
// install to the next (install id, nick digits): it never touches the session's seeded Random, so
// making an identity takes no draw a recorded session counts on, and two installs started with the
// same seed still get their own ids.
void EntropyBytes(std::span<uint8_t> out);
// A uniform integer in [minInclusive, maxExclusive) from the same source; minInclusive when the
// range is empty.
int EntropyRange(int minInclusive, int maxExclusive);

// A setting of the Android settings provider. There is none on this platform: always fails.
TextResult AndroidSecureSetting(std::string_view name);

// Opens an https:// address in the desktop's browser (xdg-open, started without a shell). Any
// other address, or one holding blanks or control characters, is refused. Returns whether the
// opener was started.
bool OpenUrl(std::string_view url);
// Whether OpenUrl takes `url`: https:// (any case) followed by a host, no blanks, no control characters.
bool IsOpenableUrl(std::string_view url);
// Routes OpenUrl to `opener` instead of the desktop (tests); empty restores the desktop.
void SetUrlOpener(std::function<bool(std::string_view url)> opener);

// The operating system, e.g. "Linux 6.1.0-18-amd64 x86_64 (Debian GNU/Linux 12 (bookworm))".
std::string OperatingSystem();

}  // namespace vn::os
