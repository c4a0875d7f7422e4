#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace vorn::bridge {

// What the running application publishes about its agent endpoint. A fresh value is read for
// every request, because the application may restart with a new port and token at any time.
struct DiscoveryFile {
  std::uint16_t port = 0;
  QString token;
  std::optional<QString> instructions;
};

// Where the application writes its discovery file: the path in "VORN_MCP_DISCOVERY_FILE" when that
// variable is set (even empty), otherwise "<XDG data folder>/Vorn Studio/agent/mcp.json". None when
// the user's data folder cannot be determined.
std::optional<QString> discoveryFilePath();

// Decodes the file's bytes; none for anything malformed or incomplete, or when the named process
// no longer runs.
std::optional<DiscoveryFile> parseDiscoveryFile(const QByteArray& bytes);

// Reads the file at `discoveryFilePath()`; none means the application is not reachable.
std::optional<DiscoveryFile> readDiscoveryFile();

}  // namespace vorn::bridge
