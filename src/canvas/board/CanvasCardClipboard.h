#pragma once

#include "model/CanvasCard.h"

#include <QMimeData>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QClipboard;

namespace vorn {

// Canvas cards through the system clipboard: the private card payload for this program, and beside it
// the media files behind the cards for other applications.
namespace CanvasCardClipboard {

// Asset id to the file of its media; none when the asset has no file.
using AssetURLResolver = std::function<std::optional<QUrl>(const QUuid&)>;

// The one data object of a copy. Qt keeps one data object per clipboard instead of a list of items,
// so the cards' file URLs share it in order, and the first image card's PNG and TIFF are made here
// only when a reader asks for them.
class CardsMimeData : public QMimeData {
  Q_OBJECT

 public:
  explicit CardsMimeData(std::optional<QUrl> lazyImage);

  QStringList formats() const override;
  bool hasFormat(const QString& mimeType) const override;
  const std::optional<QUrl>& lazyImage() const { return m_lazyImage; }

 protected:
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

 private:
  std::optional<QUrl> m_lazyImage;
};

// The data object for the cards, or none for no cards or cards that cannot be coded.
std::unique_ptr<CardsMimeData> makeMimeData(const QList<CanvasCard>& cards, const AssetURLResolver& assetURL);
// Replaces the clipboard's contents; false (contents kept) when there is nothing to write.
bool writeCards(const QList<CanvasCard>& cards, QClipboard* clipboard, const AssetURLResolver& assetURL);
// The file the card stands for on the clipboard: media cards with a resolved file, none for text.
std::optional<QUrl> fileRepresentation(const CanvasCard& card, const AssetURLResolver& assetURL);

// True for a usable payload (whose cards CanvasCardsPayload::readCards gives) or, without a payload, for file URLs that
// are all pastable media. A payload refused for its size holds nothing pastable, whatever else is on the clipboard.
bool canPaste(const QMimeData* data);
// Images (camera raw too), movies and audio by the lower-cased extension; never text.
bool isPastableMediaFile(const QUrl& url);

}  // namespace CanvasCardClipboard

}  // namespace vorn
