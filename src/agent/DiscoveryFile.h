#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace vorn {

// The discovery file "mcp.json" through which the bridge finds the running endpoint: its port, its
// bearer token, the owning pid and the server instructions. It lives in the "agent" folder of the
// application's data folder, is readable by the owner only, and is replaced atomically so a reader
// never sees half a file.
namespace discovery {

// A process-wide base folder used instead of the user's data folder; unset by default. Tests set it.
void setDiscoveryBaseOverride(const std::optional<QString>& folder);
std::optional<QString> discoveryBaseOverride();

// The file-system path "<data folder>/Vorn Studio/agent/mcp.json", where the data folder is $XDG_DATA_HOME, or
// ~/.local/share when that is unset or not absolute. nullopt when no home folder is known.
std::optional<QString> defaultDiscoveryFileURL();

// Writes the file for this process; returns the first error's description, or nullopt on success.
std::optional<QString> writeDiscoveryFile(quint16 port, const QString& token, const QString& path);

// Deletes the file only while it still names this process and `token`, so an instance never deletes
// the file of another instance that started after it. True when it was deleted.
bool removeIfOwned(const QString& path, const QString& token);

// Deletes a file left by an earlier run: one that names this process or a process that no longer
// exists (or that cannot be read as a discovery file). A live instance's file stays.
bool removeIfStale(const QString& path);

}  // namespace discovery
}  // namespace vorn
