/*
 * Carries storage failures as a description plus its UTF-8 bytes, and words errno values for them.
 */
#include "storage/StorageError.h"

#include <cerrno>
#include <cstring>

namespace vorn {

// Encoded from the member because the parameter is already moved from, so m_description must be
// declared before m_what.
StorageError::StorageError(QString description)
    : m_description(std::move(description)), m_what(m_description.toUtf8()) {}

FileError::FileError(int code, QString description, int errnoValue, QString path)
    : StorageError(std::move(description)), m_code(code), m_errno(errnoValue), m_path(std::move(path)) {}

QString systemErrorText(int errnoValue) {
  // strerror_r's GNU form hands back either the buffer or a text of its own.
  char buffer[256] = {};
  const char* text = ::strerror_r(errnoValue, buffer, sizeof buffer);
  return QString::fromLocal8Bit(text ? text : buffer);
}

std::optional<QString> diskConditionText(int errnoValue) {
  switch (errnoValue) {
    // A used-up quota (EDQUOT) reads as a full disk too, even when the volume has space left.
    case ENOSPC:
    case EDQUOT:
      return QStringLiteral("the disk is full");
    case EROFS:
      return QStringLiteral("the disk is read-only");
    default:
      return std::nullopt;
  }
}

}  // namespace vorn
