#include "cloud/sync/api/HeadDocument.h"

#include "cloud/sync/api/Gzip.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/ProjectRepairs.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <exception>
#include <optional>

namespace vorn {
namespace {

bool isBase64Letter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'/';
}

}  // namespace

QString HeadDocument::encode(const QByteArray& projectJSON) {
  return QString::fromLatin1(Gzip::encode(projectJSON).toBase64());
}

std::optional<QByteArray> HeadDocument::strictBase64(const QString& text) {
  const qsizetype size = text.size();
  if (size % 4 != 0) return std::nullopt;
  qsizetype padding = 0;
  while (padding < 2 && padding < size && text.at(size - 1 - padding) == QLatin1Char('=')) ++padding;
  for (qsizetype i = 0; i < size - padding; ++i) {
    if (!isBase64Letter(text.at(i).unicode())) return std::nullopt;
  }
  const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
      text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return *decoded;
}

Project HeadDocument::decodeProject(const QByteArray& projectJSON) {
  Project project = ProjectDocumentIO::projectDecoder(projectJSON);
  resetCardWorldSizes(project);
  migrateLegacyModifiers(project);
  return project;
}

QCoro::Task<Project> HeadDocument::decodeProjectInBackground(QByteArray projectJSON) {
  // The decoder's error travels back as it was thrown: QFuture would wrap a type it does not know.
  struct Outcome {
    std::optional<Project> project;
    std::exception_ptr error;
  };
  QFuture<Outcome> decoding = QtConcurrent::run([json = std::move(projectJSON)] {
    Outcome outcome;
    try {
      outcome.project = decodeProject(json);
    } catch (...) {
      outcome.error = std::current_exception();
    }
    return outcome;
  });
  Outcome outcome = co_await decoding;
  if (outcome.error) std::rethrow_exception(outcome.error);
  co_return std::move(*outcome.project);
}

QCoro::Task<std::optional<QByteArray>> HeadDocument::readDocumentInBackground(QString documentGzipBase64,
                                                                               qint64 maxDocumentBytes) {
  struct Outcome {
    std::optional<QByteArray> json;
    std::exception_ptr error;
  };
  QFuture<Outcome> reading = QtConcurrent::run([text = std::move(documentGzipBase64), maxDocumentBytes] {
    Outcome outcome;
    try {
      if (const std::optional<QByteArray> member = strictBase64(text)) {
        outcome.json = Gzip::decode(*member, maxDocumentBytes);
      }
    } catch (...) {
      outcome.error = std::current_exception();
    }
    return outcome;
  });
  Outcome outcome = co_await reading;
  if (outcome.error) std::rethrow_exception(outcome.error);
  co_return std::move(outcome.json);
}

}  // namespace vorn
