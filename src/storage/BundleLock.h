#pragma once

#include "storage/StorageError.h"

#include <QString>

#include <memory>

namespace vorn {

// The single-writer lock of one project bundle: an exclusive, non-blocking flock on the bundle's
// ".vorn.lock", whose content names the last holder. Every writer of a bundle (autosave, the migration
// on opening, project edits, the cloud code) holds it for exactly as long as it writes; readers never
// take it. A second acquisition fails at once, whether it comes from another process or this one.
class BundleLock {
 public:
  // Another holder has the bundle; `pid` is its process id, -1 when the owner record does not name one
  // (the description then says the owner is unknown).
  class LockError : public StorageError {
   public:
    explicit LockError(int pid);
    int pid() const { return m_pid; }
    friend bool operator==(const LockError& a, const LockError& b) { return a.m_pid == b.m_pid; }

   private:
    int m_pid;
  };

  static constexpr const char* kLockFileName = ".vorn.lock";

  // What acquire does when the bundle folder is not there: a writer that makes a new bundle creates it; one that
  // writes an existing bundle refuses (FileError with ENOENT), since a folder made under that name now would not be
  // the project's: it was moved, renamed or deleted.
  enum class MissingFolder { create, refuse };

  // Creates the bundle folder when missing (unless `missing` refuses), then takes the lock. Throws LockError when it
  // is held, FileError when the folder or lock file cannot be made, the lock file is not a plain file of the
  // bundle (a link, a folder...), or flock fails otherwise. Never blocks. With the lock held it removes
  // the temporaries that interrupted writes left in the bundle (BundleFiles::removeStaleTemporaries).
  static std::unique_ptr<BundleLock> acquire(const QString& bundlePath, MissingFolder missing = MissingFolder::create);

  ~BundleLock();
  BundleLock(const BundleLock&) = delete;
  BundleLock& operator=(const BundleLock&) = delete;

  // Gives the lock up; the lock file and its record stay. A second call does nothing.
  void release();

  const QString& fileURL() const { return m_fileURL; }
  int fd() const { return m_fd; }
  bool released() const { return m_released; }

 private:
  BundleLock(QString fileURL, int fd, unsigned long long device, unsigned long long inode);

  static int readOwnerPID(int fd);
  static void writeOwnerRecord(int fd);

  QString m_fileURL;
  int m_fd;
  bool m_released = false;
  unsigned long long m_device;
  unsigned long long m_inode;
};

}  // namespace vorn
