#pragma once

#include "media/WaveformEnvelope.h"
#include "model/CanvasCard.h"
#include "model/CardKind.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace vorn {

class CanvasState;

// Media loaded before a face is built, so a face drawn into a snapshot shows it at once.
struct CardSnapshotMedia {
  std::optional<QImage> thumbnail;
  std::optional<QImage> modifierPreviewThumbnail;
  std::optional<WaveformEnvelope> waveformEnvelope;
  bool showsAudioControls = false;
};

// What a card face is built from; made afresh by the caller for every face it asks for.
struct CardContentContext {
  CanvasCard card;
  QPointer<CanvasState> canvasState;
  bool isHovered = false;
  bool isSelected = false;
  bool isEditing = false;
  bool isPickedForInput = false;
  bool drawsSelectionChrome = true;
  std::optional<QColor> selectionColor;
  std::function<void(QSizeF)> onNaturalSize = [](QSizeF) {};
  std::optional<CardSnapshotMedia> snapshotMedia;
};

// What differs between card kinds at the level of the whole card: the outline's corner and the face. Stateless;
// one per kind.
struct CardKindDescriptor {
  // The corner radius of the outline at scale 1.
  double outlineCornerRadius = 16;
  QWidget* (*contentViewMaker)(const CardContentContext& context, QWidget* parent) = nullptr;

  // The card's outline in `rect`, inset by half the stroke so the stroke stays inside; the caller owns the path.
  QPainterPath outlinePath(const QRectF& rect, double scale, double lineWidth) const;
  // The corner radius that path uses: the base radius times the scale (0 when that is negative or not a number),
  // held to half the inset width, then half the inset height.
  double outlineRadius(const QRectF& rect, double scale, double lineWidth) const;
  // The kind's face for the context, as a widget owned by `parent`.
  QWidget* makeContentView(const CardContentContext& context, QWidget* parent = nullptr) const;
};

// The descriptors of the card kinds: the only way faces are built. Filled on first lookup; main thread.
class CardKindRegistry {
 public:
  using Table = QHash<CardKind, const CardKindDescriptor*>;

  // The kind's descriptor; a kind without one stops the process (a kind added without a registration).
  static const CardKindDescriptor& descriptor(CardKind kind);
  // The same lookup in a given table.
  static const CardKindDescriptor& descriptor(const Table& table, CardKind kind);
  static const Table& descriptors();
  static QString missingRegistrationMessage(CardKind kind);
};

// Enters the descriptors of the six kinds; run by the registry's first lookup only.
struct CardKindRegistrations {
  static void registerAll(CardKindRegistry::Table& table);
};

}  // namespace vorn
