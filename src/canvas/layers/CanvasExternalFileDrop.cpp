/*
 * Judges a drag by its file names alone. The local URLs are taken out of the drag first; each
 * name's extension is then mapped to a card kind, which decides both whether the drop is allowed
 * and how large the placeholder is.
 */
#include "canvas/layers/CanvasExternalFileDrop.h"

#include "platform/image/PictureReader.h"

#include <QFileInfo>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMimeType>

#include <algorithm>

namespace vorn::CanvasExternalFileDrop {

namespace {

// Ancestors count too, so a type filed under another top-level name still matches. The slash keeps
// a longer name with the same beginning from matching.
bool isWithin(const QMimeType& type, QLatin1StringView topLevel) {
  if (type.name().startsWith(topLevel + QLatin1Char('/'))) return true;
  const QStringList parents = type.allAncestors();
  return std::any_of(parents.begin(), parents.end(),
                     [&](const QString& parent) { return parent.startsWith(topLevel + QLatin1Char('/')); });
}

WorldSize placeholderSize(std::optional<CardKind> kind) {
  if (!kind) return defaultPreview().worldSize;
  switch (*kind) {
    case CardKind::audio:
      return {440, 142};
    case CardKind::text:
      return {440, 450};
    default:
      return {400, 448};
  }
}

}  // namespace

const Preview& defaultPreview() {
  static const Preview preview;
  return preview;
}

QList<QUrl> fileURLs(const QMimeData* data) {
  QList<QUrl> files;
  // A null or URL-free drag gives an empty list, which canAccept refuses and preview answers with
  // the default placeholder.
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) files.push_back(url);
  }
  return files;
}

std::optional<CardKind> cardKind(const QUrl& url) {
  const QString extension = QFileInfo(url.path()).suffix().toLower();
  if (extension.isEmpty()) return std::nullopt;
  // The kind is told from the name alone, the picture reader's names first, as an import tells it: the file's
  // contents are not read for a drag.
  if (PictureReader::hasPictureName(url.path())) return CardKind::image;
  // Looks up a made-up name such as "file.txt", by extension only, so no file is opened.
  const QMimeType type =
      QMimeDatabase().mimeTypeForFile(QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension);
  if (!type.isValid() || type.isDefault()) return std::nullopt;
  if (isWithin(type, QLatin1StringView("video"))) return CardKind::video;
  if (isWithin(type, QLatin1StringView("audio"))) return CardKind::audio;
  // Tested before image, so an image type that inherits plain text becomes a text card unless the
  // picture reader claimed its name above.
  if (type.inherits(QStringLiteral("text/plain")) || isWithin(type, QLatin1StringView("text"))) return CardKind::text;
  if (isWithin(type, QLatin1StringView("image"))) return CardKind::image;
  return std::nullopt;
}

bool canAccept(const QList<QUrl>& urls) {
  // Needed because all_of is true for an empty range.
  if (urls.isEmpty()) return false;
  return std::all_of(urls.begin(), urls.end(), [](const QUrl& url) { return cardKind(url).has_value(); });
}

Preview preview(const QMimeData* data) {
  const QList<QUrl> urls = fileURLs(data);
  if (urls.isEmpty()) return defaultPreview();
  const QUrl& first = urls.front();
  Preview result;
  result.kind = cardKind(first);
  // Only the last extension is dropped: "notes.v2.txt" gives "notes.v2". A first file without a
  // kind still shows its own name, at the default size.
  result.title = QFileInfo(first.path()).completeBaseName();
  result.worldSize = placeholderSize(result.kind);
  return result;
}

}  // namespace vorn::CanvasExternalFileDrop
