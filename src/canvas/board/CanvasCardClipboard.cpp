/*
 * Turns canvas cards into a single clipboard object and decides whether clipboard contents can be
 * pasted. A write encodes the cards, collects the URLs of those that have a file, remembers the
 * first image's URL and hands the finished object to the clipboard. The picture itself is read and
 * encoded later, on the main thread, when a reader asks for its bytes. The paste check tries the
 * card payload first and turns to file URLs when there is no usable one.
 */
#include "canvas/board/CanvasCardClipboard.h"

#include "canvas/layers/CanvasExternalFileDrop.h"
#include "editor/CanvasCardsPayload.h"
#include "platform/MainThread.h"
#include "platform/image/PictureReader.h"

#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QMimeDatabase>

#include <algorithm>

namespace vorn {

namespace CanvasCardClipboard {

namespace {

const QString& pngType() {
  static const QString type = QStringLiteral("image/png");
  return type;
}

const QString& tiffType() {
  static const QString type = QStringLiteral("image/tiff");
  return type;
}

// The ancestors are searched as well, so a type whose own name lies outside the three families
// still counts when it derives from one of them.
bool isMediaMimeType(const QMimeType& type) {
  for (const QString& name : QStringList{type.name()} + type.allAncestors()) {
    if (name.startsWith(QLatin1StringView("image/")) || name.startsWith(QLatin1StringView("video/")) ||
        name.startsWith(QLatin1StringView("audio/"))) {
      return true;
    }
  }
  return false;
}

}  // namespace

CardsMimeData::CardsMimeData(std::optional<QUrl> lazyImage) : m_lazyImage(std::move(lazyImage)) {}

QStringList CardsMimeData::formats() const {
  QStringList result = QMimeData::formats();
  if (!m_lazyImage) return result;
  result << pngType();
  // Offered only where this Qt build can write it, so readers never find an advertised type empty.
  if (QImageWriter::supportedImageFormats().contains(QByteArrayLiteral("tiff"))) result << tiffType();
  return result;
}

// Asks formats() because the lazy picture types are not stored with setData.
bool CardsMimeData::hasFormat(const QString& mimeType) const { return formats().contains(mimeType); }

QVariant CardsMimeData::retrieveData(const QString& mimeType, QMetaType type) const {
  if (!m_lazyImage || (mimeType != pngType() && mimeType != tiffType())) {
    return QMimeData::retrieveData(mimeType, type);
  }
  assertMainThread();
  // An unreadable file leaves the type without data.
  PictureReader reader(m_lazyImage->toLocalFile());
  // Applies the orientation stored in the file, so the encoded pixels are already turned.
  reader.setAutoTransform(true);
  const QImage image = reader.read();
  if (image.isNull()) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, mimeType == pngType() ? QByteArrayLiteral("png") : QByteArrayLiteral("tiff"));
  if (!writer.write(image)) return {};
  return bytes;
}

std::optional<QUrl> fileRepresentation(const CanvasCard& card, const AssetURLResolver& assetURL) {
  // The resolver is tested before use, since calling an empty std::function throws.
  if (card.kind == CardKind::text || card.kind == CardKind::stickyNote || !assetURL) return std::nullopt;
  return assetURL(card.assetID);
}

std::unique_ptr<CardsMimeData> makeMimeData(const QList<CanvasCard>& cards, const AssetURLResolver& assetURL) {
  assertMainThread();
  const std::optional<QByteArray> payload = CanvasCardsPayload::encode(cards);
  if (!payload) return nullptr;
  QList<QUrl> urls;
  std::optional<QUrl> lazyImage;
  for (const CanvasCard& card : cards) {
    const std::optional<QUrl> url = fileRepresentation(card, assetURL);
    if (!url) continue;
    urls.append(*url);
    // For a video, image A and image B, all with files, the URL list has three entries and A alone
    // supplies the picture.
    if (card.kind == CardKind::image && !lazyImage) lazyImage = *url;
  }
  auto data = std::make_unique<CardsMimeData>(lazyImage);
  data->setData(QString::fromLatin1(CanvasCardsPayload::kMimeType), *payload);
  if (!urls.isEmpty()) data->setUrls(urls);
  return data;
}

bool writeCards(const QList<CanvasCard>& cards, QClipboard* clipboard, const AssetURLResolver& assetURL) {
  if (!clipboard) return false;
  std::unique_ptr<CardsMimeData> data = makeMimeData(cards, assetURL);
  if (!data) return false;
  // The clipboard takes ownership here; both failure returns come earlier and leave its contents
  // alone.
  clipboard->setMimeData(data.release());
  return true;
}

bool canPaste(const QMimeData* data) {
  if (!data) return false;
  const QString type = QString::fromLatin1(CanvasCardsPayload::kMimeType);
  if (data->hasFormat(type)) {
    switch (CanvasCardsPayload::decode(data->data(type)).verdict) {
      case CanvasCardsPayload::Verdict::cards:
        return true;
      case CanvasCardsPayload::Verdict::refused:
        return false;
      case CanvasCardsPayload::Verdict::unusable:
        break;
    }
  }
  const QList<QUrl> urls = CanvasExternalFileDrop::fileURLs(data);
  // std::all_of is true for an empty range, so no URLs must be turned away first.
  if (urls.isEmpty()) return false;
  return std::all_of(urls.cbegin(), urls.cend(), &isPastableMediaFile);
}

bool isPastableMediaFile(const QUrl& url) {
  const QString extension = QFileInfo(url.path()).suffix().toLower();
  if (extension.isEmpty()) return false;
  // Only the extension takes part in the lookup: "Clip.MOV" is looked up as "file.mov".
  const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(QStringLiteral("file.") + extension);
  if (!types.isEmpty() && isMediaMimeType(types.first())) return true;
  return PictureReader::hasPictureName(url.path());
}

}  // namespace CanvasCardClipboard

}  // namespace vorn
