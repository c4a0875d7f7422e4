#pragma once

#include <QString>

#include <exception>
#include <optional>

namespace vorn {

// Base of every error the storage layer throws. The description is the user-facing text.
class StorageError : public std::exception {
 public:
  explicit StorageError(QString description);
  const QString& description() const { return m_description; }
  const char* what() const noexcept override { return m_what.constData(); }

 private:
  QString m_description;
  QByteArray m_what;
};

// A failed file-system operation. The codes follow the platform file-error numbering the rest of the
// product (and the cloud code) already speaks: 259 for an unreadable document, 512 for a write that failed.
class FileError : public StorageError {
 public:
  static constexpr int kFileNoSuchFile = 4;
  static constexpr int kFileReadCorruptFile = 259;
  static constexpr int kFileReadNoSuchFile = 260;
  static constexpr int kFileReadUnknown = 256;
  static constexpr int kFileWriteUnknown = 512;

  FileError(int code, QString description, int errnoValue = 0, QString path = {});
  int code() const { return m_code; }
  int errnoValue() const { return m_errno; }
  // The file or folder the failure is of, where it is known: for a folder that could not be made because a file
  // stands in its way, that file.
  const QString& path() const { return m_path; }

 private:
  int m_code;
  int m_errno;
  QString m_path;
};

// The system's words for an error number ("Read-only file system", "Permission denied"): the reason a file
// operation failed as a person reads it, where the number alone says nothing to them.
QString systemErrorText(int errnoValue);

// The condition of the disk a person can do something about, in words ("the disk is full", "the disk is
// read-only"), for the error numbers that mean one; none for every other number.
std::optional<QString> diskConditionText(int errnoValue);

// A document or listing whose JSON could not be read; the description names the key path.
class DecodeError : public StorageError {
 public:
  using StorageError::StorageError;
};

}  // namespace vorn
