#pragma once

#include <QString>

#include <memory>

namespace vorn {

// The writer lock of the media library folder: an exclusive flock on its ".library.lock", held around
// every read-modify-write of "library.json" so that two writers (this application and anything else
// that edits the library) never lose each other's changes. Unlike the bundle lock it waits for the
// holder, because library updates are short and run off the main thread. Each acquisition opens its
// own descriptor, so two threads of one process exclude each other as two processes do.
class LibraryLock {
 public:
  static constexpr const char* kLockFileName = ".library.lock";

  // Creates the folder when missing and waits for the lock. Throws FileError when the folder or the
  // lock file cannot be made, the lock file is not a plain file of the folder, or flock fails.
  static std::unique_ptr<LibraryLock> acquire(const QString& folder);

  ~LibraryLock();
  LibraryLock(const LibraryLock&) = delete;
  LibraryLock& operator=(const LibraryLock&) = delete;

 private:
  explicit LibraryLock(int fd) : m_fd(fd) {}
  int m_fd;
};

}  // namespace vorn
