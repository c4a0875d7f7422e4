#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace vorn {

// Crash-safe replacement of one file: the bytes go to a temporary file in the same folder, which is
// flushed to disk, renamed over the target, and then the folder itself is flushed so the rename
// survives a power cut. Readers therefore always see either the old or the new file, never a part.
// Used for project.json, metadata.json and library.json.
class AtomicFile {
 public:
  // The points a write passes, in order. Tests stop a writing process at each of them.
  enum class Step { tempCreated, tempHalfWritten, tempWritten, tempSynced, replaced, folderSynced };
  using StepObserver = std::function<void(Step)>;
  // Who syncs the folder once the temporary file is renamed: the write itself, or its caller, who replaces more
  // files of the folder and makes all their renames durable with one sync after the last (passing folderSynced is
  // then the caller's to tell).
  enum class FolderSync { afterRename, byCaller };

  // Writes `bytes` to `folder`/`targetName` through `folder`/`tempName`. On any failure the temporary
  // file is removed and a FileError is thrown; the target then still holds its previous content.
  static void write(const QString& folder, const QString& targetName, const QString& tempName, const QByteArray& bytes,
                    const StepObserver& observer = {});
  // The same with the bytes given as parts written one after the other: a long text made in pieces is not joined
  // into one copy first.
  static void write(const QString& folder, const QString& targetName, const QString& tempName,
                    const QList<QByteArrayView>& parts, const StepObserver& observer = {},
                    FolderSync folderSync = FolderSync::afterRename);

  // Bytes handed over while they are still being made, so that writing them runs beside making them.
  class PartSource {
   public:
    virtual ~PartSource() = default;
    // The next part, waiting until it is made; none once every part is given. Throws what making them failed
    // with. A part stays valid until next() is called again.
    virtual std::optional<QByteArrayView> next() = 0;
    // Asked once none is left: true when the parts given so far no longer stand, and next() then gives the whole
    // text again from its start.
    virtual bool restarts() = 0;
  };
  // The same with the parts taken from `source` as they come, each started on its way to the disk as it is
  // written. The half-way point is passed once every part is written, the size not being known before. A failure
  // of the source removes the temporary file and is rethrown as it is.
  static void write(const QString& folder, const QString& targetName, const QString& tempName, PartSource& source,
                    const StepObserver& observer = {}, FolderSync folderSync = FolderSync::afterRename);
  // Creates a folder and its missing parents; throws FileError on failure. An existing folder is fine.
  static void createFolders(const QString& path);

  // Flushes a folder's entries (renames, creations) to disk. Failures are ignored: some file systems
  // cannot sync folders, and the data itself is already safe by then.
  static void syncFolder(const QString& path);

 private:
  // The end of every write once the temporary file `fd` holds the bytes: sync, close, rename, folder sync.
  static void replaceWithTemporary(const QString& folder, int fd, const QByteArray& tempNative,
                                   const QByteArray& targetNative, const StepObserver& observer,
                                   FolderSync folderSync);
};

}  // namespace vorn
