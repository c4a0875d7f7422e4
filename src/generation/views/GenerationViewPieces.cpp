/*
 * Builds and paints the small shared parts the generation views are put together from: labels,
 * dots, symbols, eliding text, rounded wells, hairlines, a sideways strip of tiles and the face of
 * a reference picture. The widget classes keep their colours and text as plain members and draw
 * from them in paintEvent, while the free functions assemble them with layouts and return objects
 * owned by the parent passed in. Colours come from the palette through the Colour functions. A
 * model's shown name is the exception to fixed content: it is looked up through the view
 * environment around a widget.
 */
#include "generation/views/GenerationViewPieces.h"

#include "design/SymbolImage.h"
#include "design/tokens/Palette.h"
#include "generation/views/GenerationViewEnvironment.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace vorn::GenerationViewPieces {

namespace Colour {
// Each call reads Palette afresh, but Dot, Symbol, ElidedText, Well and Hairline store the QColor
// they are given, so a widget already built keeps its first colour.
QColor violet() { return Palette::tintViolet(); }
QColor failureRed() { return Palette::danger(); }
QColor success() { return Palette::tintGreen(); }
QColor textPrimary() { return Palette::textPrimary(); }
QColor textSecondary() { return Palette::textSecondary(); }
QColor textTertiary() { return Palette::textTertiary(); }
QColor faint() { return Palette::textQuaternary(); }
QColor hairline() { return Palette::border(); }
QColor surface() { return Palette::surfaceRaised(); }
QColor well() { return Palette::background(); }
QColor backdrop() { return Palette::backgroundDeep(); }
QColor brand() { return Palette::accent(); }
QColor bright() { return Palette::paper(); }
}  // namespace Colour

QLabel* label(const QString& text, const VornTypography::Role& role, const QColor& colour, QWidget* parent,
              bool wraps) {
  auto* shown = new QLabel(text, parent);
  // Plain text keeps names and prompts that contain tags from being read as rich text, which
  // QLabel would otherwise detect by itself.
  shown->setTextFormat(Qt::PlainText);
  shown->setFont(role.font());
  shown->setWordWrap(wraps);
  QPalette palette = shown->palette();
  palette.setColor(QPalette::WindowText, colour);
  shown->setPalette(palette);
  return shown;
}

Dot::Dot(const QColor& colour, QWidget* parent, int side) : QWidget(parent), m_colour(colour) {
  // Clicks pass through to the widget underneath, so a dot placed on a row doesn't swallow the
  // row's click.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(side, side);
}

void Dot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(m_colour);
  painter.drawEllipse(QRectF(rect()));
}

Symbol::Symbol(const QString& name, double points, const QColor& colour, QWidget* parent, QSize box)
    : QWidget(parent), m_name(name), m_points(points), m_colour(colour) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // The glyph is drawn 1.2 times as large as its point size and the widget rounds that up to whole
  // pixels: 10 points give a side of 12, 11 points give 13.2 and so 14. A box that isn't empty
  // replaces this size but leaves the glyph's scale alone.
  const int side = int(std::ceil(points * 1.2));
  setFixedSize(box.isEmpty() ? QSize(side, side) : box);
  setProperty("symbolName", name);
}

void Symbol::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double side = m_points * 1.2;
  // Centres the glyph in whatever box was set: 10 points in a 16 by 18 box is a 12 by 12 glyph at
  // (2, 3).
  const QRectF glyph((width() - side) / 2, (height() - side) / 2, side, side);
  SymbolImage::draw(painter, m_name, glyph, m_colour);
}

ElidedText::ElidedText(const QString& text, const VornTypography::Role& role, const QColor& colour, QWidget* parent,
                       Qt::TextElideMode mode, Qt::Alignment alignment)
    : QWidget(parent), m_text(text), m_colour(colour), m_mode(mode), m_alignment(alignment) {
  setFont(role.font());
  setToolTip(text);
  setAccessibleName(text);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The accessible name is the full text even when the painted text is cut short. Leaving out the
// tooltip shows the text as tooltip; passing an empty string leaves the tooltip empty. A new text
// can change the size hint, so the layout is told as well as the painter.
void ElidedText::setText(const QString& text, const std::optional<QString>& tooltip) {
  m_text = text;
  setToolTip(tooltip.value_or(text));
  // Told only when it changes: a screen reader asks again for a name it is told changed.
  if (accessibleName() != text) setAccessibleName(text);
  updateGeometry();
  update();
}

// Worked out from the current width at each call, so the cut follows a resize without any stored
// state.
QString ElidedText::shownText() const { return QFontMetricsF(font()).elidedText(m_text, m_mode, width()); }

QSize ElidedText::sizeHint() const {
  const QFontMetricsF metrics(font());
  return {int(std::ceil(metrics.horizontalAdvance(m_text))), int(std::ceil(metrics.height()))};
}

// A minimum width of zero lets a layout squeeze the text below its natural width, which is what
// makes it elide; the height never shrinks below one line.
QSize ElidedText::minimumSizeHint() const { return {0, sizeHint().height()}; }

void ElidedText::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(m_colour);
  painter.drawText(rect(), int(m_alignment | Qt::AlignVCenter), shownText());
}

Well::Well(const QColor& fill, const QColor& border, QWidget* parent, double radius)
    : QWidget(parent), m_fill(fill), m_border(border), m_radius(radius) {}

void Well::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Half of the 0.5 wide pen falls outside the path, so insetting by 0.25 keeps the whole border
  // within the widget.
  const QRectF inner = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
  painter.setPen(QPen(m_border, 0.5));
  painter.setBrush(m_fill);
  painter.drawRoundedRect(inner, m_radius, m_radius);
}

namespace {

class Hairline : public QWidget {
 public:
  Hairline(const QColor& colour, int inset, QWidget* parent) : QWidget(parent), m_colour(colour), m_inset(inset) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The line is 0.5 high and centred in the 1 high widget. An inset wider than the widget gives
    // a width of 0 and draws nothing.
    painter.fillRect(QRectF(m_inset, 0.25, std::max(0, width() - m_inset), 0.5), m_colour);
  }

 private:
  QColor m_colour;
  int m_inset;
};

}  // namespace

QVBoxLayout* column(QWidget* widget, int spacing) {
  auto* stack = new QVBoxLayout(widget);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(spacing);
  return stack;
}

// Empties the layout but keeps the layout itself. Widgets are deleted at once, not later, so this
// must not run from a signal handler of a widget it removes. A nested layout is its own item: it
// is emptied first, then deleted as the item.
void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    if (QLayout* inner = item->layout()) clearLayout(inner);
    delete item;
  }
}

QWidget* divider(const QColor& colour, int leadingInset, QWidget* parent) {
  return new Hairline(colour, leadingInset, parent);
}

QWidget* sidewaysStrip(const QList<QWidget*>& tiles, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  auto* strip = new QWidget(scroll);
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(1, 1, 1, 1);
  row->setSpacing(8);
  for (QWidget* tile : tiles) {
    // The strip takes ownership of the tiles, whatever their parent was before.
    tile->setParent(strip);
    row->addWidget(tile, 0, Qt::AlignTop);
  }
  // The strip is stretched to at least the viewport's width, and this takes up the spare room so
  // that a few tiles stay at the left.
  row->addStretch(1);
  scroll->setWidget(strip);
  // Measured once, after the tiles are in; measured earlier, it would miss their height.
  scroll->setFixedHeight(strip->sizeHint().height());
  return scroll;
}

QWidget* attachedTextRow(const QString& heading, const QString& text, int maxLines, QWidget* parent) {
  auto* row = new Well(Colour::well(), Palette::withOpacity(Colour::hairline(), 0.35), parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(8, 8, 8, 8);
  line->setSpacing(8);
  line->addWidget(new Symbol(QStringLiteral("doc.text"), 10, Colour::violet(), row, QSize(16, 18)), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  texts->addWidget(label(heading, role(9, VornTypography::Weight::semibold, VornTypography::TextStyle::caption2),
                         Colour::textSecondary(), row));
  QLabel* content = label(text, role(11, VornTypography::Weight::semibold, VornTypography::TextStyle::caption, true),
                          Colour::textTertiary(), row, true);
  content->setObjectName(QStringLiteral("generation-attached-text"));
  content->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // What runs past the last allowed line stays out of sight below the capped height.
  content->setMaximumHeight(int(std::ceil(maxLines * QFontMetricsF(content->font()).lineSpacing())));
  texts->addWidget(content);
  line->addLayout(texts, 1);
  return row;
}

void paintReferenceFace(QPainter& painter, const QRectF& face, const std::optional<QImage>& picture, bool missing,
                        const QString& placeholderSymbol, double symbolSide) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(face, 5, 5);
  painter.setClipPath(clip);
  if (picture) {
    // Fills the face and crops the overflow evenly: a 200 by 100 picture in a 50 by 50 face is
    // drawn 100 by 50, losing 25 on each side to the clip.
    const QSizeF scaled = QSizeF(picture->size()).scaled(face.size(), Qt::KeepAspectRatioByExpanding);
    painter.drawImage(QRectF(face.center().x() - scaled.width() / 2, face.center().y() - scaled.height() / 2,
                             scaled.width(), scaled.height()),
                      *picture);
  } else {
    painter.fillRect(face, missing ? Palette::withOpacity(Colour::failureRed(), 0.1) : Colour::surface());
    const QRectF glyph(face.center().x() - symbolSide / 2, face.center().y() - symbolSide / 2, symbolSide, symbolSide);
    SymbolImage::draw(painter, placeholderSymbol, glyph, missing ? Colour::failureRed() : Colour::textTertiary());
  }
  // The border is stroked without the clip, so the rounded clip edge can't eat into it. The
  // restore below brings back any clip the caller had set.
  painter.setClipping(false);
  painter.setPen(QPen(
      missing ? Palette::withOpacity(Colour::failureRed(), 0.55) : Palette::withOpacity(Colour::hairline(), 0.4), 0.5));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(face.adjusted(0.25, 0.25, -0.25, -0.25), 5, 5);
  painter.restore();
}

// Calls apply once before returning and hands the same callback to the environment watcher. The
// callback outlives this call, so whatever apply captures must stay valid as long as the watcher
// does. An empty resolver falls back to the name made from the id.
void followModelDisplayName(QWidget* owner, const QString& modelID, std::function<void(const QString&)> apply) {
  const auto reapply = [owner, modelID, apply = std::move(apply)] {
    const ModelDisplayNameResolver resolve =
        VornFoundation::ViewEnvironment::value(owner, GenerationViewEnvironment::modelDisplayNameResolver);
    apply(resolve ? resolve(modelID) : fallbackModelDisplayName(modelID));
  };
  reapply();
  new VornFoundation::EnvironmentValue<ModelDisplayNameResolver>(
      owner, GenerationViewEnvironment::modelDisplayNameResolver, reapply);
}

// Whitespace is removed at both ends only, and text of nothing but whitespace still replaces what
// the clipboard held.
void copyTrimmed(const QString& text) {
  QClipboard* clipboard = QApplication::clipboard();
  clipboard->clear();
  clipboard->setText(text.trimmed());
}

}  // namespace vorn::GenerationViewPieces
