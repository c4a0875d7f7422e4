#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vorn {

// The file an export writes: the bytes go to a temporary file beside the target, which replaces the
// target only once it is complete and flushed to disk, so a failed or cancelled export leaves what
// was there before untouched. An export that is killed leaves its temporary behind, named
// ".<target name>.<8 hex digits>.part"; the export holds a lock on it while it writes, so the next
// export to the folder (of this run of the program or another) tells such a leftover from a file a
// running export still writes, and removes it. The temporary's name is the target's shortened where the whole
// would be longer than the folder takes, so that every name the folder takes can be exported to.
class ExportOutputFile {
 public:
  // Refuses a target that is a folder, has no existing parent folder, has a name longer than its folder takes, or is
  // one of `sourcePaths` (also through another name of the same file). The text says why.
  static std::optional<QString> checkTarget(const QString& targetPath, const QStringList& sourcePaths);
  // The longest file name, in bytes, the folder's file system takes.
  static int nameLimit(const QString& folder);
  // That limit, when the target's own name is longer than its folder takes: no file of that name can be written
  // there, which the system says only once the finished export is renamed into place.
  static std::optional<int> nameTooLong(const QString& targetPath);
  // The source the existing target is, under whatever name; none when it is none of them or does not exist.
  static std::optional<QString> sourceAt(const QString& targetPath, const QStringList& sourcePaths);

  // Removes the folder's leftovers of killed exports, then makes the temporary file and locks it.
  explicit ExportOutputFile(QString targetPath);
  // Removes the temporary file unless it was committed.
  ~ExportOutputFile();

  ExportOutputFile(const ExportOutputFile&) = delete;
  ExportOutputFile& operator=(const ExportOutputFile&) = delete;

  const QString& targetPath() const { return m_targetPath; }
  const QString& temporaryPath() const { return m_temporaryPath; }

  // Flushes the temporary file to disk and renames it over the target; the error text on failure
  // (the temporary file is then removed).
  std::optional<QString> commit();
  void discard();

  // ".<target name>.<tag>.part", the target name shortened at its end (by whole characters) where the whole
  // would pass `nameLimit` bytes, the longest name the folder takes.
  static QString temporaryName(const QString& targetName, const QString& tag, int nameLimit);
  // Whether `fileName` is of the temporary naming.
  static bool isTemporaryName(const QString& fileName);
  // Removes the temporaries in `folder` that no running export holds: regular files of this user of the
  // temporary naming, whose lock can be taken. Removal failures are ignored.
  static void removeLeftovers(const QString& folder);

 private:
  void releaseLock();

  QString m_targetPath;
  QString m_temporaryPath;
  // Open on the temporary file while the export writes, holding its lock; -1 when it could not be made (the
  // writer's own open then fails and says why).
  int m_lockFd = -1;
  bool m_done = false;
};

}  // namespace vorn
