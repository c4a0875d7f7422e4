#pragma once

#include "model/Project.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vorn {

// The project document as a revision carries it (`documentGzipBase64`): project.json's JSON, one gzip member of
// it, then standard Base64 with "=" padding and no line breaks. The sync engine writes it before it finalises;
// the downloader and the puller read the head's back. Each step is its own call, since the readers report each
// step's failure their own way.
class HeadDocument {
 public:
  // Gzip then Base64. Throws GzipError.
  static QString encode(const QByteArray& projectJSON);
  // The gzip bytes of a document text; none unless it is strict standard Base64: only the 64 letters of the
  // alphabet, a length that is a multiple of four, at most two "=" and only at the end. Nothing is skipped, not
  // even a line break.
  static std::optional<QByteArray> strictBase64(const QString& text);
  // Decodes project.json's JSON with the shared project decoder, then applies the repairs that opening a bundle
  // applies. Throws what the decoder throws (ProjectSchemaError for a newer schema). Blocking.
  static Project decodeProject(const QByteArray& projectJSON);
  // decodeProject on the thread pool, awaited from the main thread, so a large document never blocks it.
  static QCoro::Task<Project> decodeProjectInBackground(QByteArray projectJSON);
  // project.json's JSON from a head's document text: strictBase64, then Gzip::decode, both on the thread pool and
  // awaited from the main thread (a large document's text takes a while to check and decode, and seconds to
  // inflate). None when the text is not strict Base64; throws GzipError (tooLarge past `maxDocumentBytes`).
  static QCoro::Task<std::optional<QByteArray>> readDocumentInBackground(QString documentGzipBase64,
                                                                         qint64 maxDocumentBytes);
};

}  // namespace vorn
