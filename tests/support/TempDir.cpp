/*
 * Makes a uniquely named folder on construction and writes files below it, throwing
 * std::runtime_error when either fails, so that a test stops there.
 */
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace vorn::test {

namespace {

// Where QTemporaryDir makes its folders unless told otherwise.
QString templateFor(TempDir::Place place) {
  if (place == TempDir::Place::shortPath) return QStringLiteral("/tmp/vorn-XXXXXX");
  const QString name = QCoreApplication::applicationName();
  // QTemporaryDir replaces the X's with characters that make the name unique.
  return QDir::tempPath() + QLatin1Char('/') + (name.isEmpty() ? QStringLiteral("qt_temp") : name) +
         QStringLiteral("-XXXXXX");
}

}  // namespace

TempDir::TempDir(Place place) : m_dir(templateFor(place)) {
  if (!m_dir.isValid()) throw std::runtime_error("cannot create a temporary folder");
}

QString TempDir::write(const QString& relative, const QByteArray& bytes) const {
  const QString full = path(relative);
  // The result goes unchecked here, as a folder that could not be made fails the open below.
  QDir().mkpath(QFileInfo(full).absolutePath());
  QFile file(full);
  // Truncating makes a second write to the same path replace the first; a short write throws too.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
    throw std::runtime_error("cannot write test file");
  return full;
}

}  // namespace vorn::test
