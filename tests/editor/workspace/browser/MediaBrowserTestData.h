/*
 * Builds cards, assets, boards and library items from small numbers, so that tests can refer to
 * them by readable ids. Fields that a builder does not set keep the defaults of their type.
 */
#pragma once

#include "model/Asset.h"
#include "model/CanvasCard.h"
#include "model/CanvasRegionBoard.h"
#include "model/LibraryItem.h"
#include "support/TestUuid.h"

#include <QDateTime>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <optional>

namespace vorn::test {

// Small builders for the media browser's tests; ids are readable numbers.

inline QDateTime browserDay(int day, int hour = 12) { return QDateTime(QDate(2026, 3, day), QTime(hour, 0), Qt::UTC); }

// Without an asset number the card still gets an asset id, 9000 + id. Card 6 points at 9006, which
// finds no asset unless a test creates one with that number.
inline CanvasCard browserCard(int id, CardKind kind, const QString& label, std::optional<int> assetID = std::nullopt) {
  CanvasCard card;
  card.id = uuid(id);
  card.kind = kind;
  card.label = label;
  card.assetID = assetID ? uuid(*assetID) : uuid(9000 + id);
  card.worldPosition = {double(id) * 10, 0};
  card.worldSize = {100, 80};
  return card;
}

inline Asset browserAsset(int id, const QDateTime& createdAt) {
  Asset asset;
  asset.id = uuid(id);
  asset.name = QStringLiteral("asset %1").arg(id);
  asset.createdAt = createdAt;
  return asset;
}

// The rectangle is stored as given, so a negative width or height reaches the board unchanged.
// Members keep their order and need not match existing cards.
inline CanvasRegionBoard browserBoard(int id, const QString& title, QList<QUuid> members,
                                      QRectF rect = {0, 0, 400, 300}) {
  CanvasRegionBoard board;
  board.id = uuid(id);
  board.title = title;
  board.worldOrigin = {rect.x(), rect.y()};
  board.worldSize = {rect.width(), rect.height()};
  board.memberCardIDs = std::move(members);
  return board;
}

inline LibraryItem browserLibraryItem(int id, LibraryItem::Kind kind, const QString& name, LibraryItem::Origin origin,
                                      const QDateTime& addedAt) {
  LibraryItem item;
  item.id = uuid(id);
  item.kind = kind;
  item.name = name;
  item.origin = origin;
  item.addedAt = addedAt;
  return item;
}

}  // namespace vorn::test
