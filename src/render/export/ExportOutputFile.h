#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vorn {

// The file an export writes: the bytes go to a temporary file beside the target, which replaces the
// target only once it is complete and flushed to disk, so a failed or cancelled export leaves what
// was there before untouched.
class ExportOutputFile {
 public:
  // Refuses a target that is a folder, has no existing parent folder, or is one of `sourcePaths`
  // (also through another name of the same file). The text says why.
  static std::optional<QString> checkTarget(const QString& targetPath, const QStringList& sourcePaths);
  // The source the existing target is, under whatever name; none when it is none of them or does not exist.
  static std::optional<QString> sourceAt(const QString& targetPath, const QStringList& sourcePaths);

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

 private:
  QString m_targetPath;
  QString m_temporaryPath;
  bool m_done = false;
};

}  // namespace vorn
