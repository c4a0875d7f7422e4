/*
 * Changes a file on disk in one of three ways and then moves its modification time on from the old
 * one, which is read before anything is written. Each step returns an empty string or its error,
 * and the first error ends the change.
 */
#include "support/FileChange.h"

#include <QDateTime>
#include <QFile>

#include <stdio.h>

namespace vorn::test {

namespace {

QString writeAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return QStringLiteral("cannot write ") + path;
  if (file.write(bytes) != bytes.size()) return QStringLiteral("cannot write all of ") + path;
  return {};
}

QString setModified(const QString& path, const QDateTime& modified) {
  QFile file(path);
  // ReadWrite keeps the contents; WriteOnly alone would truncate the file.
  if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(modified, QFileDevice::FileModificationTime)) {
    return QStringLiteral("cannot set the time of ") + path;
  }
  return {};
}

}  // namespace

QString changeFile(const QString& path, FileChange change, const QByteArray& bytes, int secondsLater) {
  QDateTime modified;
  {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("cannot open ") + path;
    modified = file.fileTime(QFileDevice::FileModificationTime).addSecs(secondsLater);
  }
  switch (change) {
    case FileChange::touched:
      return setModified(path, modified);
    case FileChange::renamedOver: {
      // A sibling in the same directory keeps the rename within one file system. Its time is set
      // before the rename, so `path` never shows the new bytes with another time.
      const QString next = path + QStringLiteral(".next");
      QString failed = writeAll(next, bytes);
      if (failed.isEmpty()) failed = setModified(next, modified);
      if (failed.isEmpty() && ::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()) != 0) {
        failed = QStringLiteral("cannot rename ") + next;
      }
      return failed;
    }
    case FileChange::rewrittenInPlace: {
      const QString failed = writeAll(path, bytes);
      return failed.isEmpty() ? setModified(path, modified) : failed;
    }
  }
  return {};
}

}  // namespace vorn::test
