#pragma once

#include "model/CanvasCard.h"
#include "model/CanvasCardMetadata.h"
#include "modifiers/text/TextStyleModifier.h"

#include <QFont>
#include <QHash>
#include <QString>
#include <QUuid>

#include <cstddef>
#include <optional>

namespace vorn {

using StickyNoteFontStyle = CanvasCardMetadata::StickyNoteFontStyle;

// The font a sticky note is measured and drawn in at `pointSize`: the handwritten face (the system face at medium
// weight when it is not installed), bold and italic from the note's text style when it has one.
QFont stickyNoteFont(const std::optional<TextStyleModifier::ResolvedStyle>& textStyle, StickyNoteFontStyle fontStyle,
                     double pointSize);

// The largest size, in steps of 0.1 from 4 to 35.9 world points, at which `text` wrapped to the note's inner box
// (the note less 17 on each side) fits whole. An empty text is fitted as the placeholder it shows.
double fitStickyNoteFontSize(const QString& text, const std::optional<TextStyleModifier::ResolvedStyle>& textStyle,
                             StickyNoteFontStyle fontStyle, double width, double height);

// The process-wide memo of sticky-note fits: per card, the size of its last fit and what that fit was made from.
// Entries are only replaced, never dropped. Main thread.
class StickyNoteLayoutCache {
 public:
  // What a fit depends on; an equal key means the stored size still holds.
  struct FontSizeKey {
    std::size_t textHash = 0;
    double width = 0;
    double height = 0;
    StickyNoteFontStyle fontStyle = StickyNoteFontStyle::handwritten;
    std::optional<TextStyleModifier::ResolvedStyle> textStyle;

    friend bool operator==(const FontSizeKey&, const FontSizeKey&) = default;
  };
  struct Fit {
    FontSizeKey key;
    double value = 0;
  };

  static StickyNoteLayoutCache& shared();

  const Fit* fit(const QUuid& cardID) const;
  void store(const QUuid& cardID, const FontSizeKey& key, double value);
  qsizetype count() const { return m_fontSizes.size(); }

 private:
  QHash<QUuid, Fit> m_fontSizes;
};

std::size_t qHash(const StickyNoteLayoutCache::FontSizeKey& key, std::size_t seed = 0);

// What a note shows and how it is fitted, read from the card and the canvas around its face.
struct StickyNoteFitInputs {
  bool isEditing = false;
  QString editText;
  bool isPanning = false;
  bool isZooming = false;
  bool isDraggingCard = false;
};

// The note's text when it is not edited: its script text (even empty), else its label, "Note" reading as empty.
QString stickyNoteDisplayText(const CanvasCard& card);
// The note's text style with the handwritten face in place of whatever face it names; none without a style.
std::optional<TextStyleModifier::ResolvedStyle> stickyNoteTextStyle(const CanvasCard& card);
// The size a note is drawn at now: the memo while its key holds; a new fit (stored in `cache`) when the note is
// edited or the canvas is still; during a pan, zoom or card drag the card's stored size, else 18.
double stickyNoteFittedFontSize(const CanvasCard& card, const StickyNoteFitInputs& inputs,
                                StickyNoteLayoutCache& cache = StickyNoteLayoutCache::shared());

}  // namespace vorn
