/*
 * Finds the font size at which a sticky note's text fills the note without spilling over.
 * stickyNoteFittedFontSize builds a key from the shown text, the card's size and its style, and
 * reuses the cached fit while that key is unchanged. On a miss it runs a bisection that measures
 * the wrapped text in the font stickyNoteFont returns, so what is measured matches what is drawn
 * with that function. While the canvas moves and the note is not edited, the search is skipped and
 * nothing is cached.
 */
#include "canvas/cards/StickyNoteLayout.h"

#include "model/Hasher.h"
#include "modifiers/text/TextFontCatalog.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QRectF>
#include <QScreen>

#include <cmath>
#include <limits>

namespace vorn {

namespace {

const QString& stickyNotePlaceholder() {
  static const QString text = QStringLiteral("Double-click to edit...");
  return text;
}

// Note sizes are design points, one logical pixel each; Qt's point sizes follow the screen's DPI.
double stickyNotePixelsToPoints(double pixels) {
  // At 96 DPI, 24 pixels become 24 * 72 / 96 = 18 points. With no screen, or one reporting no DPI,
  // 96 stands in so the division stays valid.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen && screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 96.0;
  return pixels * 72.0 / dpi;
}

}  // namespace

QFont stickyNoteFont(const std::optional<TextStyleModifier::ResolvedStyle>& textStyle, StickyNoteFontStyle fontStyle,
                     double pointSize) {
  const double points = stickyNotePixelsToPoints(pointSize);
  // A text style takes precedence over fontStyle, which is looked at only when the card has no
  // style.
  if (textStyle) {
    return TextFontCatalog::font(TextFontCatalog::face(textStyle->fontName), points,
                                 textStyle->isBold ? QFont::Bold : QFont::Medium, textStyle->isItalic);
  }
  if (fontStyle == StickyNoteFontStyle::handwritten) {
    return TextFontCatalog::font(TextFontCatalog::Face::named(QStringLiteral("Caveat-Regular")), points, QFont::Medium);
  }
  return TextFontCatalog::font(TextFontCatalog::Face::system(TextFontCatalog::Design::standard), points, QFont::Medium);
}

double fitStickyNoteFontSize(const QString& text, const std::optional<TextStyleModifier::ResolvedStyle>& textStyle,
                             StickyNoteFontStyle fontStyle, double width, double height) {
  const QString& measured = text.isEmpty() ? stickyNotePlaceholder() : text;
  // 34 is the 17 point padding on both sides. The floor of 1 keeps the box valid for notes of 35
  // points or less.
  const double availableWidth = std::max(width - 34, 1.0);
  const double availableHeight = std::max(height - 34, 1.0);
  // The box is practically endless in height, so the text wraps by width alone and the bounds
  // report the full height it needs.
  const QRectF box(0, 0, availableWidth, std::numeric_limits<int>::max() / 4.0);
  double lower = 4;
  double upper = 36;
  // Bisection between 4 and 36: the first trial is 20, then 28 if that fits or 12 if not. Eighteen
  // halvings narrow the 32 point range to about 0.0001. The lower end is never tried itself, so a
  // text too long even for 4 still gets 4.
  for (int round = 0; round < 18; ++round) {
    const double trial = (lower + upper) / 2;
    const QRectF bounds =
        QFontMetricsF(stickyNoteFont(textStyle, fontStyle, trial)).boundingRect(box, Qt::TextWordWrap, measured);
    // The width is checked too, because wrapping happens only between words and a single long word
    // can stick out of the box.
    if (std::ceil(bounds.width()) <= availableWidth && std::ceil(bounds.height()) <= availableHeight) {
      lower = trial;
    } else {
      upper = trial;
    }
  }
  // Rounding down keeps the result at or below a size that passed: 17.68 gives 17.6, where 17.7
  // might not fit.
  return std::floor(lower * 10) / 10;
}

StickyNoteLayoutCache& StickyNoteLayoutCache::shared() {
  // Allocated once and never deleted, so the cache stays usable while other statics are destroyed
  // at exit.
  static StickyNoteLayoutCache* const cache = new StickyNoteLayoutCache();
  return *cache;
}

// The pointer leads into the hash and may dangle after the next store(), so read it at once and do
// not keep it.
const StickyNoteLayoutCache::Fit* StickyNoteLayoutCache::fit(const QUuid& cardID) const {
  const auto found = m_fontSizes.constFind(cardID);
  return found == m_fontSizes.constEnd() ? nullptr : &*found;
}

void StickyNoteLayoutCache::store(const QUuid& cardID, const FontSizeKey& key, double value) {
  m_fontSizes.insert(cardID, Fit{key, value});
}

std::size_t qHash(const StickyNoteLayoutCache::FontSizeKey& key, std::size_t seed) {
  Hasher hasher(seed);
  hasher.addWord(key.textHash);
  // 0 and -0 are one size.
  hasher.addDouble(key.width == 0 ? 0.0 : key.width);
  hasher.addDouble(key.height == 0 ? 0.0 : key.height);
  hasher.addString(key.fontStyle == StickyNoteFontStyle::handwritten ? QStringLiteral("handwritten")
                                                                     : QStringLiteral("normal"));
  // The leading byte keeps a key without a style apart from one that has a style.
  if (!key.textStyle) {
    hasher.addByte(0);
  } else {
    hasher.addByte(1);
    hasher.addWord(qHash(*key.textStyle));
  }
  return hasher.finalize();
}

QString stickyNoteDisplayText(const CanvasCard& card) {
  if (card.metadata.scriptText) return *card.metadata.scriptText;
  if (card.label == QStringLiteral("Note")) return QString();
  return card.label;
}

std::optional<TextStyleModifier::ResolvedStyle> stickyNoteTextStyle(const CanvasCard& card) {
  std::optional<TextStyleModifier::ResolvedStyle> style = TextStyleModifier::resolvedStyle(card);
  // Overwriting the name also keeps it out of the cache key's differences: a card whose style
  // changes only its font name needs no new fit.
  if (style) style->fontName = QStringLiteral("Handwritten");
  return style;
}

double stickyNoteFittedFontSize(const CanvasCard& card, const StickyNoteFitInputs& inputs,
                                StickyNoteLayoutCache& cache) {
  const QString text = inputs.isEditing ? inputs.editText : stickyNoteDisplayText(card);
  StickyNoteLayoutCache::FontSizeKey key;
  key.textHash = qHash(text);
  key.width = card.worldSize.width;
  key.height = card.worldSize.height;
  key.fontStyle = StickyNoteFontStyle::handwritten;
  key.textStyle = stickyNoteTextStyle(card);
  // Checked before the movement flags, so a note with an unchanged key keeps its exact size during
  // a pan or zoom.
  if (const auto* fit = cache.fit(card.id); fit && fit->key == key) return fit->value;
  // Editing fits even while the canvas moves, since the typed text must keep fitting after each
  // change.
  if (inputs.isEditing || !(inputs.isPanning || inputs.isZooming || inputs.isDraggingCard)) {
    const double size =
        fitStickyNoteFontSize(text, key.textStyle, key.fontStyle, card.worldSize.width, card.worldSize.height);
    cache.store(card.id, key, size);
    return size;
  }
  return card.metadata.stickyNoteFontSize.value_or(18);
}

}  // namespace vorn
