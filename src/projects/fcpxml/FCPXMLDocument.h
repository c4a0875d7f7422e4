#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <exception>
#include <optional>
#include <variant>

namespace vorn {

// The small part of a Final Cut Pro interchange file (FCPXML) that the project list's import reads: the
// declared formats and assets and the primary storyline of the first project, reduced to asset clips and
// gaps with their times in seconds. Plain values that live for one import only.

struct FCPXMLFormat {
  QString id;  // never empty
  std::optional<QString> name;
  std::optional<double> frameDurationSeconds;
  std::optional<qint64> width;
  std::optional<qint64> height;
};

struct FCPXMLAsset {
  QString id;  // never empty
  std::optional<QString> name;
  // The media location as written: an absolute file URL, a relative path or any other URL.
  std::optional<QUrl> src;
  std::optional<double> durationSeconds;
  bool hasVideo = false;
  bool hasAudio = false;
  std::optional<qint64> width;
  std::optional<qint64> height;
};

struct FCPXMLAssetClip {
  std::optional<QString> name;
  QString assetRefID;  // never empty
  double offsetSeconds = 0;
  double durationSeconds = 0;
  double sourceStartSeconds = 0;
};

struct FCPXMLGap {
  double durationSeconds = 0;
};

using FCPXMLSpineItem = std::variant<FCPXMLAssetClip, FCPXMLGap>;

struct FCPXMLSequence {
  std::optional<QString> formatID;
  std::optional<double> durationSeconds;
  QList<FCPXMLSpineItem> spineItems;  // document order
};

struct FCPXMLProject {
  QString name;
  FCPXMLSequence sequence;
};

struct FCPXMLDocument {
  std::optional<QString> version;
  QHash<QString, FCPXMLFormat> formats;
  QHash<QString, FCPXMLAsset> assets;
  // The first project whose element was closed.
  std::optional<FCPXMLProject> project;
};

// The error of every step of an FCPXML import; its description is fit to show to the user.
class FCPXMLImportError : public std::exception {
 public:
  enum class Kind { unreadable, malformedXML, missingProject, destinationUnavailable };

  static FCPXMLImportError unreadable(const QString& path);
  static FCPXMLImportError malformedXML(const QString& message);
  static FCPXMLImportError missingProject();
  static FCPXMLImportError destinationUnavailable();

  Kind kind() const { return m_kind; }
  // The path for unreadable, the parser's message for malformedXML, empty otherwise.
  const QString& detail() const { return m_detail; }
  QString description() const;
  const char* what() const noexcept override { return m_what.constData(); }

 private:
  FCPXMLImportError(Kind kind, QString detail);

  Kind m_kind;
  QString m_detail;
  QByteArray m_what;
};

}  // namespace vorn
