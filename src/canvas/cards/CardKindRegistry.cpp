/*
 * Turns a card kind into the widget that shows it and the outline drawn round it. A lookup fills a
 * shared table on first use and returns a constant descriptor, whose function pointer leads to one
 * of the makers here. The maker copies the context into its view's options and returns a new view
 * under the given parent. Descriptors hold no card state, so what varies per card travels in the
 * context. A new kind needs a descriptor and an entry in `registerAll`, or its lookup ends the
 * process.
 */
#include "canvas/cards/CardKindRegistry.h"

#include "canvas/cards/AudioCardView.h"
#include "canvas/cards/ImageCardView.h"
#include "canvas/cards/StickyNoteCardView.h"
#include "canvas/cards/TextCardView.h"
#include "canvas/cards/VideoCardView.h"
#include "editor/CanvasState.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vorn {

namespace {

QWidget* makeVideoCardFace(const CardContentContext& context, QWidget* parent) {
  VideoCardFaceOptions options;
  options.card = context.card;
  options.isHovered = context.isHovered;
  options.isSelected = context.isSelected;
  options.drawsSelectionChrome = context.drawsSelectionChrome;
  options.selectionColor = context.selectionColor;
  options.onNaturalSize = context.onNaturalSize;
  if (context.snapshotMedia) {
    options.snapshotThumbnail = context.snapshotMedia->thumbnail;
    options.snapshotModifierPreviewThumbnail = context.snapshotMedia->modifierPreviewThumbnail;
  }
  return new VideoCardView(std::move(options), parent);
}

QWidget* makeImageCardFace(const CardContentContext& context, QWidget* parent) {
  ImageCardFaceOptions options;
  options.card = context.card;
  options.isSelected = context.isSelected;
  options.isHovered = context.isHovered;
  options.drawsSelectionChrome = context.drawsSelectionChrome;
  options.selectionColor = context.selectionColor;
  options.onNaturalSize = context.onNaturalSize;
  if (context.snapshotMedia) {
    options.snapshotThumbnail = context.snapshotMedia->thumbnail;
    options.snapshotModifierPreviewThumbnail = context.snapshotMedia->modifierPreviewThumbnail;
  }
  return new ImageCardView(std::move(options), parent);
}

// Audio and music cards share this maker. The natural size callback is not forwarded, and snapshot
// media supplies a waveform and the controls flag instead of pictures.
QWidget* makeAudioCardFace(const CardContentContext& context, QWidget* parent) {
  AudioCardFaceOptions options;
  options.card = context.card;
  options.isHovered = context.isHovered;
  options.isSelected = context.isSelected;
  options.drawsSelectionChrome = context.drawsSelectionChrome;
  options.selectionColor = context.selectionColor;
  if (context.snapshotMedia) {
    options.snapshotEnvelope = context.snapshotMedia->waveformEnvelope;
    options.snapshotShowsControls = context.snapshotMedia->showsAudioControls;
  }
  return new AudioCardView(std::move(options), parent);
}

QWidget* makeTextCardFace(const CardContentContext& context, QWidget* parent) {
  TextCardFaceOptions options;
  options.card = context.card;
  options.isSelected = context.isSelected;
  options.isHovered = context.isHovered;
  options.drawsSelectionChrome = context.drawsSelectionChrome;
  options.selectionColor = context.selectionColor;
  return new TextCardView(std::move(options), parent);
}

QWidget* makeStickyNoteCardFace(const CardContentContext& context, QWidget* parent) {
  StickyNoteFaceOptions options;
  options.card = context.card;
  options.isSelected = context.isSelected;
  options.isHovered = context.isHovered;
  options.isEditing = context.isEditing;
  options.drawsSelectionChrome = context.drawsSelectionChrome;
  // The text goes to the card the face was built for, in the canvas it was built in.
  options.onTextChange = [state = context.canvasState, cardID = context.card.id](const QString& text) {
    // The captured `state` is a QPointer, which turns null when the canvas state is destroyed, so
    // a late edit from a surviving face is dropped.
    if (state) state->setCardText(cardID, text);
  };
  options.onLeaveByKeys = [state = context.canvasState, cardID = context.card.id] {
    // Editing ends only if this card still holds it. If card B has begun editing before card A's
    // callback runs, A's call leaves B's editing alone.
    if (state && state->editingCardID() == cardID) state->setEditingCardID(std::nullopt);
  };
  return new StickyNoteCardView(std::move(options), parent);
}

// The registry's table stores the addresses of these constants and does not own them, so they must
// last as long as the table does.
const CardKindDescriptor kVideoCardDescriptor{16, &makeVideoCardFace};
const CardKindDescriptor kImageCardDescriptor{16, &makeImageCardFace};
const CardKindDescriptor kAudioCardDescriptor{16, &makeAudioCardFace};
const CardKindDescriptor kMusicCardDescriptor{16, &makeAudioCardFace};
const CardKindDescriptor kTextCardDescriptor{16, &makeTextCardFace};
const CardKindDescriptor kStickyNoteCardDescriptor{12, &makeStickyNoteCardFace};

QString cardKindCaseName(CardKind kind) {
  // Its stored word; a value outside the enumeration keeps its number.
  if (std::find(kAllCardKinds.begin(), kAllCardKinds.end(), kind) != kAllCardKinds.end()) return toStoredText(kind);
  return QString::number(static_cast<int>(kind));
}

}  // namespace

// The two clamps leave the smaller half side in charge. A 100 by 20 rect with line width 2 has an
// inset of 98 by 18, so at scale 1 a radius of 16 passes the width test against 49 and is cut to 9
// by the height test.
double CardKindDescriptor::outlineRadius(const QRectF& rect, double scale, double lineWidth) const {
  const QRectF inset = rect.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
  double radius = outlineCornerRadius * scale;
  // The negated comparison also catches NaN, which fails every ordered comparison and would slip
  // past `radius < 0`.
  if (!(radius >= 0)) radius = 0;
  if (inset.width() / 2 < radius) radius = inset.width() / 2;
  if (inset.height() / 2 < radius) radius = inset.height() / 2;
  // A rect narrower than the stroke has a negative inset, which drags the radius below zero; this
  // brings it back to 0.
  return std::max(radius, 0.0);
}

QPainterPath CardKindDescriptor::outlinePath(const QRectF& rect, double scale, double lineWidth) const {
  const QRectF inset = rect.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
  // Takes the original `rect`, because `outlineRadius` applies the same inset itself; passing
  // `inset` would shrink it twice. The two adjustments must stay identical.
  const double radius = outlineRadius(rect, scale, lineWidth);
  QPainterPath path;
  path.addRoundedRect(inset, radius, radius);
  return path;
}

QWidget* CardKindDescriptor::makeContentView(const CardContentContext& context, QWidget* parent) const {
  return contentViewMaker(context, parent);
}

void CardKindRegistrations::registerAll(CardKindRegistry::Table& table) {
  table.insert(CardKind::video, &kVideoCardDescriptor);
  table.insert(CardKind::image, &kImageCardDescriptor);
  table.insert(CardKind::audio, &kAudioCardDescriptor);
  table.insert(CardKind::music, &kMusicCardDescriptor);
  table.insert(CardKind::text, &kTextCardDescriptor);
  table.insert(CardKind::stickyNote, &kStickyNoteCardDescriptor);
}

const CardKindRegistry::Table& CardKindRegistry::descriptors() {
  static CardKindRegistry::Table table;
  static std::once_flag filled;
  std::call_once(filled, [] { CardKindRegistrations::registerAll(table); });
  return table;
}

QString CardKindRegistry::missingRegistrationMessage(CardKind kind) {
  return QStringLiteral(
             "No CardKindDescriptor registered for %1. Add a registration to "
             "CardKindRegistrations.registerAll().")
      .arg(cardKindCaseName(kind));
}

const CardKindDescriptor& CardKindRegistry::descriptor(const Table& table, CardKind kind) {
  const CardKindDescriptor* found = table.value(kind, nullptr);
  // `qFatal` does not return, so the dereference below is reached only with a found descriptor.
  if (!found) qFatal("%s", qPrintable(missingRegistrationMessage(kind)));
  return *found;
}

const CardKindDescriptor& CardKindRegistry::descriptor(CardKind kind) { return descriptor(descriptors(), kind); }

}  // namespace vorn
