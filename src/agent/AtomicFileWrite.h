#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/types.h>

namespace vorn {

// Writes `bytes` to a fresh temporary file beside `path` (created exclusively, never following a link),
// flushes it and renames it over `path`, so readers see the old file or the new one, never half of
// one. With `mode` the file gets exactly that mode; without, the usual 0666 less the umask. Returns
// the first error's description, or nullopt on success.
std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes, std::optional<mode_t> mode);

}  // namespace vorn
