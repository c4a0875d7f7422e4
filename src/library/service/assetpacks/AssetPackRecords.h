#pragma once

#include "model/JsonCoding.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace vorn {

// The back end's description of the starter pack it offers (GET "/v1/asset-packs/default"). Every member is
// required; members it does not name are ignored.
struct DefaultAssetPackResponse {
  struct Zip {
    QString downloadUrl;
    qint64 sizeBytes = 0;
    // Lower-case hexadecimal; compared exactly with the archive's digest, so an upper-case value never matches.
    QString sha256;

    static Zip fromJson(const JsonObjectReader& reader);
    friend bool operator==(const Zip&, const Zip&) = default;
  };

  QString id;
  QString slug;
  QString name;
  QString description;
  qint64 version = 0;
  Zip zip;

  static DefaultAssetPackResponse fromJson(const JsonObjectReader& reader);
  friend bool operator==(const DefaultAssetPackResponse&, const DefaultAssetPackResponse&) = default;
};

// "manifest.json" at the root of the starter pack's archive: the pack and its assets in the pack's order. Members
// it does not name are ignored; a missing required member fails the whole manifest.
struct AssetPackManifest {
  struct Pack {
    QString slug;
    QString name;
    QString description;
    qint64 version = 0;

    static Pack fromJson(const JsonObjectReader& reader);
    friend bool operator==(const Pack&, const Pack&) = default;
  };
  struct Metadata {
    std::optional<double> durationSec;
    std::optional<qint64> width;
    std::optional<qint64> height;

    static Metadata fromJson(const JsonObjectReader& reader);
    friend bool operator==(const Metadata&, const Metadata&) = default;
  };
  struct Asset {
    // The UUID of the Library item the asset becomes.
    QString id;
    QString name;
    QString type;
    std::optional<QString> category;
    // Relative to the archive's root.
    QString file;
    QString mime;
    qint64 sizeBytes = 0;
    std::optional<Metadata> metadata;
    // Decoded, never checked: the archive as a whole is.
    QString sha256;

    static Asset fromJson(const JsonObjectReader& reader);
    friend bool operator==(const Asset&, const Asset&) = default;
  };

  Pack pack;
  QList<Asset> assets;

  static AssetPackManifest fromJson(const JsonObjectReader& reader);
  // The manifest file's text. Throws the JSON layer's error.
  static AssetPackManifest decode(const QByteArray& json);
  friend bool operator==(const AssetPackManifest&, const AssetPackManifest&) = default;
};

// The failure of the starter pack's install steps. It carries no text for the user: the service shows its own
// fixed notices, and this goes to the log and the failure event.
class AssetPackError : public std::exception {
 public:
  enum class Kind {
    sha256Mismatch,
    extractionFailed,
    downloadFailed,
    manifestMissing,
    noSupportedAssets,
    packNotAvailable
  };

  static AssetPackError sha256Mismatch(QString expected, QString actual);
  static AssetPackError extractionFailed(std::int32_t status, QString message);
  static AssetPackError downloadFailed(int status);
  static AssetPackError manifestMissing();
  static AssetPackError noSupportedAssets();
  static AssetPackError packNotAvailable();

  Kind kind() const { return m_kind; }
  // sha256Mismatch.
  const QString& expected() const { return m_expected; }
  const QString& actual() const { return m_actual; }
  // extractionFailed (the extraction's status) and downloadFailed (the HTTP status).
  int status() const { return m_status; }
  // extractionFailed.
  const QString& message() const { return m_message; }

  const char* what() const noexcept override { return m_what.c_str(); }

  friend bool operator==(const AssetPackError& a, const AssetPackError& b) {
    return a.m_kind == b.m_kind && a.m_expected == b.m_expected && a.m_actual == b.m_actual &&
           a.m_status == b.m_status && a.m_message == b.m_message;
  }

 private:
  explicit AssetPackError(Kind kind);
  void describe();

  Kind m_kind;
  QString m_expected;
  QString m_actual;
  int m_status = 0;
  QString m_message;
  std::string m_what;
};

}  // namespace vorn
