/*
 * Creates one of several kinds of unexpected file system entry at a path, and supplies a readable
 * name for each kind.
 */
#include "mediasupport/PlantedFile.h"

#include "mediasupport/NamedPipe.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace vorn::test {

const char* plantedFileName(PlantedFile planted) {
  switch (planted) {
    case PlantedFile::namedPipe:
      return "a named pipe";
    case PlantedFile::endlessDevice:
      return "a link to /dev/zero";
    case PlantedFile::oversized:
      return "an oversized file";
    case PlantedFile::folder:
      return "a folder";
  }
  return "";
}

bool plantFile(PlantedFile planted, const QString& path, qint64 bound) {
  switch (planted) {
    case PlantedFile::namedPipe:
      return makeNamedPipe(path);
    case PlantedFile::endlessDevice:
      return QFile::link(QStringLiteral("/dev/zero"), path);
    case PlantedFile::oversized: {
      QFile file(path);
      // NewOnly makes the open fail if something already stands at the path. The length is then
      // set without writing data, to one byte past the bound: a bound of 0 gives a file of 1 byte.
      return file.open(QIODevice::NewOnly | QIODevice::WriteOnly) &&
             ::ftruncate(file.handle(), static_cast<off_t>(bound + 1)) == 0;
    }
    case PlantedFile::folder:
      return QDir().mkpath(path);
  }
  return false;
}

}  // namespace vorn::test
