#include "render/frame/AssetFingerprint.h"

#include "render/plan/SHA256Digest.h"

#include <QDir>
#include <QFile>
#include <QHashFunctions>

#include <sys/stat.h>

#include <charconv>
#include <cmath>

namespace vorn {

namespace {

// The shortest decimal text that reads back to the same double, with ".0" on whole numbers.
QString shortestDecimal(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  QString text = QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer));
  if (std::isfinite(value) && value == std::trunc(value)) text += QStringLiteral(".0");
  return text;
}

}  // namespace

std::optional<QString> assetFingerprint(const QUrl& url) {
  const QString path = QDir::cleanPath(url.toLocalFile());
  if (path.isEmpty()) return std::nullopt;
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  const double modified = static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
  const QString text = path + QLatin1Char('|') + QString::number(static_cast<qint64>(info.st_size)) + QLatin1Char('|') +
                       shortestDecimal(modified);
  return QStringLiteral("af1-") + SHA256Digest::of(text.toUtf8()).hexString();
}

std::optional<FileIdentity> FileIdentity::of(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  FileIdentity identity;
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.inode = static_cast<std::uint64_t>(info.st_ino);
  identity.size = static_cast<std::int64_t>(info.st_size);
  identity.modifiedNanoseconds =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  return identity;
}

std::size_t qHash(const FileIdentity& identity, std::size_t seed) {
  return qHashMulti(seed, identity.device, identity.inode, identity.size, identity.modifiedNanoseconds);
}

}  // namespace vorn
