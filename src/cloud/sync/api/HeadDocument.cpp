/*
 * Turns project JSON into the Base64 text of one gzip member, and turns such text back into JSON
 * and then into a Project. Reading takes two calls: readDocumentInBackground gives the JSON bytes,
 * which decodeProjectInBackground then parses. Both put the blocking work in a pool job, and
 * nothing is kept between calls.
 */
#include "cloud/sync/api/HeadDocument.h"

#include "cloud/sync/api/Gzip.h"
#include "platform/PoolTask.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/ProjectRepairs.h"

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
  // At most two "=" count as padding, so a third one falls to the letter check: "QQ==" gives one
  // byte, while "Q===" is refused. An empty text passes and gives no bytes.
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
  // The job owns the JSON, so the bytes stay alive while the pool works on them.
  QCoro::Task<Project> decoding = runOnPool<Project>([json = std::move(projectJSON)] { return decodeProject(json); });
  co_return co_await std::move(decoding);
}

QCoro::Task<std::optional<QByteArray>> HeadDocument::readDocumentInBackground(QString documentGzipBase64,
                                                                              qint64 maxDocumentBytes) {
  QCoro::Task<std::optional<QByteArray>> reading = runOnPool<std::optional<QByteArray>>(
      [text = std::move(documentGzipBase64), maxDocumentBytes]() -> std::optional<QByteArray> {
        // The limit applies to the inflated JSON, not to the text. A damaged member throws instead
        // of giving none.
        if (const std::optional<QByteArray> member = strictBase64(text)) return Gzip::decode(*member, maxDocumentBytes);
        return std::nullopt;
      });
  co_return co_await std::move(reading);
}

}  // namespace vorn
