/*
 * Carries a failed or cancelled export to its catcher as a kind to branch on and a payload of
 * detail; the static makers build the common kinds, and description() joins both into one text.
 */
#pragma once

#include <QString>

#include <exception>

namespace vorn {

// Why an export did not produce its file. Its description is what the editor shows.
class ExportError : public std::exception {
 public:
  enum class Kind {
    writerInitFailed,
    readerInitFailed,
    exportFailed,
    noVideoComposition,
    sessionInitFailed,
    compositorMisconfigured,
    cancelled,
  };

  // The payload shows up only in the descriptions of the first three kinds; the others have a
  // fixed sentence.
  ExportError(Kind kind, QString payload = {}) : m_kind(kind), m_payload(std::move(payload)) {}

  static ExportError writerInitFailed(QString text) { return {Kind::writerInitFailed, std::move(text)}; }
  static ExportError readerInitFailed(QString text) { return {Kind::readerInitFailed, std::move(text)}; }
  static ExportError exportFailed(QString text) { return {Kind::exportFailed, std::move(text)}; }
  static ExportError cancelled() { return {Kind::cancelled}; }

  Kind kind() const { return m_kind; }
  const QString& payload() const { return m_payload; }
  QString description() const;
  const char* what() const noexcept override;

 private:
  Kind m_kind;
  QString m_payload;
  // Owns the bytes what() points to; mutable because what() is const.
  mutable QByteArray m_what;
};

}  // namespace vorn
