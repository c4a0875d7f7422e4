#pragma once

#include "editor/TextStudioButtonGeometry.h"
#include "model/CanvasCard.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace vorn {

struct TextCardFaceOptions {
  CanvasCard card;
  bool isSelected = false;
  bool isHovered = false;
  bool drawsSelectionChrome = true;
  // The ring and glow colour of a selected card; the card kind's accent when absent.
  std::optional<QColor> selectionColor;
};

// The face of text cards: a header with the quote symbol, the title, a version pill and the "TEXT" pill above the
// card's text, drawn from the ready raster of the text card snapshot cache (never laid out here), with the word
// count in the body's corner. Main thread.
class TextCardView : public QWidget {
  Q_OBJECT

 public:
  explicit TextCardView(TextCardFaceOptions options, QWidget* parent = nullptr);

  // The card's label, else its asset's name, else nothing.
  QString title() const;
  // "V<n>" for two or more text versions.
  static std::optional<QString> versionLabel(const CanvasCard& card);
  // "<n> words" for a text of at least one word, a word being a run without white space.
  static std::optional<QString> footnote(const QString& displayText);

  void paintFace(QPainter& painter, const QRectF& card) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TextCardFaceOptions m_options;
};

}  // namespace vorn
