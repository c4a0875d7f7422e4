#pragma once

#include <QFile>
#include <QString>

namespace vorn {

// Media, pictures and their sidecars are read only from regular files. Opening a named pipe waits for a
// writer that may never come, and a device (a link to /dev/zero or /dev/urandom) reads on without end:
// either would hold the thread that reads it for good, the main thread included. A clip's file can be
// replaced by one at any time, so every path that opens a file a person chose asks here first.
enum class FileAtPath {
  regular,     // a regular file (through any links)
  absent,      // nothing there, or a link to nothing
  notRegular,  // a folder, a named pipe, a socket or a device
};

// What stands at the path, links followed. Never opens it.
FileAtPath fileAtPath(const QString& path);
bool isRegularFile(const QString& path);

// Opens `file` (at its file name) for reading when it is a regular file; false, with `file` left closed,
// for anything else. The open itself never waits, and it is what was opened that is checked, so a file
// replaced by a pipe between a look and the open is refused as well. The opened file no longer answers
// fileName(): a caller that needs the name keeps it.
bool openRegularFileForReading(QFile& file);

// How openRegularFile ended.
enum class RegularFileOpen {
  opened,
  absent,      // nothing there, or a link to nothing
  notRegular,  // a folder, a named pipe, a socket or a device
  failed,      // a regular file, or a name that could not be looked at, that did not open
};
// openRegularFileForReading, telling what stood in the way; `error` gets the system's error number of an open
// that failed.
RegularFileOpen openRegularFile(QFile& file, int* error = nullptr);

}  // namespace vorn
