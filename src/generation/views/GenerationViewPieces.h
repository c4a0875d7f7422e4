#pragma once

#include "design/tokens/Typography.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QImage;
class QLabel;
class QPainter;
class QLayout;
class QVBoxLayout;

namespace vorn {

// The small painted pieces the generation groups are built from: their colours, typography roles, captions,
// symbols, middle-cut values and rounded wells. Main thread.
namespace GenerationViewPieces {

namespace Colour {
QColor violet();
QColor failureRed();
QColor success();
QColor textPrimary();
QColor textSecondary();
QColor textTertiary();
QColor faint();
QColor hairline();
QColor surface();
QColor well();
QColor backdrop();
QColor brand();
QColor bright();
}  // namespace Colour

constexpr VornTypography::Role role(double size, VornTypography::Weight weight, VornTypography::TextStyle style,
                                    bool monospaced = false) {
  return {monospaced ? VornTypography::Family::systemMonospaced : VornTypography::Family::system,
          size,
          weight,
          style,
          false,
          monospaced};
}

// A text in a role and colour, on one line unless it wraps.
QLabel* label(const QString& text, const VornTypography::Role& role, const QColor& colour, QWidget* parent,
              bool wraps = false);

// A named symbol drawn at a point size in a colour, centred in a fixed box (the glyph's size when `box` is 0).
class Symbol : public QWidget {
  Q_OBJECT

 public:
  Symbol(const QString& name, double points, const QColor& colour, QWidget* parent, QSize box = {});
  const QString& name() const { return m_name; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_name;
  double m_points;
  QColor m_colour;
};

// A small filled circle (6 points unless given) in a colour: the state dot of the generation groups and the mark
// of Text Studio's selection bar. Takes no clicks.
class Dot : public QWidget {
  Q_OBJECT

 public:
  Dot(const QColor& colour, QWidget* parent, int side = 6);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor m_colour;
};

// One line of text cut in the middle (or at the end) when narrower than its text; its full text is its tooltip
// unless the caller sets another. Squeezes to nothing.
class ElidedText : public QWidget {
  Q_OBJECT

 public:
  ElidedText(const QString& text, const VornTypography::Role& role, const QColor& colour, QWidget* parent,
             Qt::TextElideMode mode = Qt::ElideMiddle, Qt::Alignment alignment = Qt::AlignLeft);
  const QString& text() const { return m_text; }
  // Also the tooltip, unless `tooltip` is given.
  void setText(const QString& text, const std::optional<QString>& tooltip = std::nullopt);
  QString shownText() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_text;
  QColor m_colour;
  Qt::TextElideMode m_mode;
  Qt::Alignment m_alignment;
};

// A rounded rectangle (radius 5 unless given) filled and outlined inside its edge with a half-point line; its children
// lie over it.
class Well : public QWidget {
  Q_OBJECT

 public:
  Well(const QColor& fill, const QColor& border, QWidget* parent, double radius = 5);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor m_fill;
  QColor m_border;
  double m_radius;
};

// A vertical stack on `widget` with no margins.
QVBoxLayout* column(QWidget* widget, int spacing);
// Deletes every item of the layout and the widgets and layouts in them.
void clearLayout(QLayout* layout);

// A full-width half-point hairline, inset from the leading edge; takes no clicks.
QWidget* divider(const QColor& colour, int leadingInset, QWidget* parent);

// A strip that scrolls sideways without scroll bars, as high as the tiles it is given, each aligned to the top,
// 8 apart and inset by 1.
QWidget* sidewaysStrip(const QList<QWidget*>& tiles, QWidget* parent);

// An attached text in a well: the "doc.text" symbol, a heading, and the text, selectable and cut after `maxLines`.
QWidget* attachedTextRow(const QString& heading, const QString& text, int maxLines, QWidget* parent);

// The face of a reference thumbnail in `face`: the picture cropped to fill, else a placeholder fill with the
// symbol centred (in failure red on a red wash for a missing source); then a half-point border.
void paintReferenceFace(QPainter& painter, const QRectF& face, const std::optional<QImage>& picture, bool missing,
                        const QString& placeholderSymbol, double symbolSide);

// Calls `apply` with the name the view environment gives `modelID`, now and whenever the owner's environment may
// have changed (the groups are built before they join the window whose editor installed the resolver).
void followModelDisplayName(QWidget* owner, const QString& modelID, std::function<void(const QString&)> apply);

// Puts the trimmed text on the clipboard in place of whatever it held.
void copyTrimmed(const QString& text);

}  // namespace GenerationViewPieces
}  // namespace vorn
