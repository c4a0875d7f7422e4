/*
 * Builds the marker and eraser settings card from plain layouts and small widgets that are painted
 * by lambdas. Control flows in a loop: a click, or a slider change through its binding, writes to
 * the canvas state, whose change signals call refresh(), which rewrites the labels and schedules
 * repaints. The paint lambdas read the canvas state at paint time, so nothing about tool, colour
 * or thickness is cached in the widgets. The constructor must create the widgets before its
 * closing refresh() call, which dereferences them unchecked. Canvas and flags are held weakly, and
 * code that runs later tests them before use.
 */
#include "canvas/board/DoodleMarkerInspectorCard.h"

#include "canvas/layers/DoodleGeometry.h"
#include "design/controls/GlyphButton.h"
#include "design/foundation/VornIcon.h"
#include "design/property/PropertySlider.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/CanvasState.h"
#include "editor/EditorInterfaceFlags.h"
#include "platform/MainThread.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <functional>

namespace vorn {

namespace {

using Tool = CanvasState::CanvasTool;
namespace T = VornTypography;

constexpr T::Role kMarkerHeaderIconRole{T::Family::system,      10,    T::Weight::regular,
                                        T::TextStyle::caption2, false, false};
constexpr T::Role kMarkerTitleRole{T::Family::system, 13, T::Weight::medium, T::TextStyle::subheadline, false, false};
constexpr T::Role kMarkerSubtitleRole{T::Family::system, 11, T::Weight::regular, T::TextStyle::caption, false, false};
constexpr T::Role kMarkerSectionLabelRole{T::Family::system,     11,    T::Weight::semibold,
                                          T::TextStyle::caption, false, false};
constexpr T::Role kMarkerSectionValueRole{T::Family::system,     11,    T::Weight::medium,
                                          T::TextStyle::caption, false, false};
constexpr T::Role kMarkerModeIconRole{T::Family::system,         13,    T::Weight::medium,
                                      T::TextStyle::subheadline, false, false};
constexpr T::Role kMarkerButtonTitleRole{T::Family::system, 12, T::Weight::medium, T::TextStyle::callout, false, false};
constexpr T::Role kMarkerModeSubtitleRole{T::Family::system,      9,     T::Weight::medium,
                                          T::TextStyle::caption2, false, false};
// Shared by the preset chips and the two pressure captions in the preview, so a size change here
// affects both.
constexpr T::Role kMarkerNumberRole{T::Family::technical, 10, T::Weight::medium, T::TextStyle::caption2, false, true};

constexpr double kMarkerCorner = 5;
// Cast to int when the preview's height is fixed, so a fractional part would be dropped. The
// eraser circle is drawn at a fixed y of 42 with an outer radius of 19, reaching down to 61, which
// this height has to contain.
constexpr double kPreviewHeight = 82;

QColor markerTone(const QColor& color, double opacity) { return Palette::withOpacity(color, opacity); }

// The colour is written into the label's palette once, at creation, and refresh() later changes
// text but not colour. Mouse events pass through to the widget underneath. The parent owns the
// label.
QLabel* markerLabel(const QString& text, const T::Role& role, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(role.font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

// A rounded rectangle with a 0.5 (or given) border drawn inside its edge.
void paintMarkerTile(QPainter& painter, const QRectF& rect, const QBrush& fill, const QColor& border,
                     double borderWidth = 0.5) {
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(rect, kMarkerCorner, kMarkerCorner);
  painter.fillPath(shape, fill);
  // A stroke is centred on its path, so half the border width is taken off each side to keep the
  // whole line inside the tile. With the default 0.5 the path moves in by 0.25 and its radius
  // drops from 5 to 4.75, which keeps the two curves concentric.
  const double inset = borderWidth / 2;
  QPainterPath edge;
  edge.addRoundedRect(rect.adjusted(inset, inset, -inset, -inset), kMarkerCorner - inset, kMarkerCorner - inset);
  painter.strokePath(edge, QPen(border, borderWidth));
}

void paintMarkerHairline(QPainter& painter, const QRectF& rect, bool atTop) {
  // The bottom line starts 0.5 above the edge, since starting at the edge itself would put it
  // outside the widget, where it is clipped.
  const double y = atTop ? rect.top() : rect.bottom() - 0.5;
  painter.fillRect(QRectF(rect.left(), y, rect.width(), 0.5), markerTone(Palette::border(), 0.38));
}

// A button with no chrome of its own: the card paints it from its current look.
class MarkerTileButton final : public QAbstractButton {
 public:
  // The paint function is kept and run on every repaint, long after the caller's scope has ended,
  // so it must capture loop values by copy. A change in what it draws shows up after update() is
  // called on the button.
  MarkerTileButton(std::function<void(QPainter&, const QRectF&)> paint, QSize minimum, QWidget* parent)
      : QAbstractButton(parent), m_paint(std::move(paint)), m_minimum(minimum) {
    // The button takes focus by the Tab key but not by a click, so clicking a tile leaves the
    // keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override { return m_minimum; }
  // A minimum width of 0 lets a row of tiles shrink below the preferred width when the card is
  // narrow, while the height holds. A mode button hinted at 120 by 44 may become 90 wide but stays
  // 44 high.
  QSize minimumSizeHint() const override { return QSize(0, m_minimum.height()); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    m_paint(painter, QRectF(rect()));
  }

 private:
  std::function<void(QPainter&, const QRectF&)> m_paint;
  QSize m_minimum;
};

// A widget painted by a function, taking no pointer input.
class MarkerPaintedView final : public QWidget {
 public:
  MarkerPaintedView(std::function<void(QPainter&, const QRectF&)> paint, QWidget* parent)
      : QWidget(parent), m_paint(std::move(paint)) {
    // Pointer events go to whatever lies beneath, so the painted view cannot block scrolling or
    // hovering on its parent.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    m_paint(painter, QRectF(rect()));
  }

 private:
  std::function<void(QPainter&, const QRectF&)> m_paint;
};

// A stack whose hairline runs along its top or bottom edge.
class MarkerBand final : public QWidget {
 public:
  // Passing nullopt as the fill leaves the background unpainted, so what lies behind the band
  // shows through.
  MarkerBand(bool hairlineAtTop, std::optional<QColor> fill, QWidget* parent)
      : QWidget(parent), m_top(hairlineAtTop), m_fill(std::move(fill)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The fill comes first because it covers the full rectangle and would otherwise hide the
    // hairline.
    if (m_fill) painter.fillRect(rect(), *m_fill);
    paintMarkerHairline(painter, QRectF(rect()), m_top);
  }

 private:
  bool m_top;
  std::optional<QColor> m_fill;
};

// The cast drops the fraction instead of rounding, so 3.7 gives "3", unlike sizeValueText(). The
// value must be finite and within the range of long long, as the cast is undefined otherwise.
QString markerWholeNumber(double value) { return QString::number(static_cast<long long>(value)); }

}  // namespace

// The presets are fixed for the life of the card: one chip is built per entry, and refresh() pairs
// chips with presets by index.
DoodleMarkerInspectorCard::DoodleMarkerInspectorCard(CanvasState& canvas, EditorInterfaceFlags& flags,
                                                     QList<double> thicknessPresets, QWidget* parent)
    : QWidget(parent), m_canvas(&canvas), m_flags(&flags), m_presets(std::move(thicknessPresets)) {
  assertMainThread();
  setObjectName(QStringLiteral("canvas.markerSettings"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* column = new QVBoxLayout(this);
  // No margins here, so the bands and their hairlines reach the card's edges; each band sets its
  // own padding.
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // Header.
  auto* header = new MarkerBand(false, std::nullopt, this);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(12, 8, 12, 8);
  headerRow->setSpacing(8);
  m_toolIcon = new MarkerPaintedView(
      [this](QPainter& painter, const QRectF& rect) {
        // A repaint can still arrive after the canvas state has been destroyed; the weak pointer
        // is then null and nothing is drawn.
        if (!m_canvas) return;
        const CanvasState& s = *m_canvas;
        // The eraser has no ink of its own, so it gets the neutral text colour, while the marker
        // icon shows the current ink.
        const QColor tint = isEraserMode() ? Palette::textPrimary() : colorValue(s.doodleColor());
        VornIcon(modeTexts(isEraserMode()).headerSymbol, kMarkerHeaderIconRole.size, tint)
            .paint(painter, rect.center());
      },
      header);
  m_toolIcon->setFixedSize(14, 14);
  headerRow->addWidget(m_toolIcon);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  titles->addWidget(markerLabel(tr("Marker Settings"), kMarkerTitleRole, Palette::textPrimary(), header));
  m_subtitle = markerLabel(QString(), kMarkerSubtitleRole, Palette::textTertiary(), header);
  titles->addWidget(m_subtitle);
  headerRow->addLayout(titles);
  headerRow->addStretch(1);
  VornFoundation::GlyphButtonOptions close;
  close.systemImage = QStringLiteral("xmark");
  close.size = 24;
  close.glyphSize = 10;
  close.weight = T::Weight::medium;
  close.role = VornFoundation::GlyphButtonRole::standard;
  close.activeTint = Palette::accent();
  close.accessibilityLabel = tr("Close marker settings");
  close.action = [this] { closeSettings(); };
  auto* closeButton = new VornFoundation::GlyphButton(close, header);
  closeButton->setToolTip(tr("Close marker settings"));
  headerRow->addWidget(closeButton);
  column->addWidget(header);

  // Body.
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // The body follows the viewport's width. As the horizontal scroll bar is off, content that
  // refused to shrink would be cut off, which is why the tiles report a minimum width of 0.
  scroll->setWidgetResizable(true);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget(scroll);
  scroll->viewport()->setAutoFillBackground(false);
  auto* sections = new QVBoxLayout(body);
  sections->setContentsMargins(0, 0, 0, 0);
  sections->setSpacing(0);
  // Adds a band with a heading on the left and a value label on the right, and hands the label
  // back through the pointer so that refresh() can fill it. The heading row must stay the first
  // item of the stack, with the heading first in that row, because the Size section finds and
  // replaces that label by position.
  const auto makeSection = [body, sections](const QString& heading, QLabel** value) {
    auto* section = new MarkerBand(false, std::nullopt, body);
    auto* stack = new QVBoxLayout(section);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(11);
    auto* headingRow = new QHBoxLayout;
    headingRow->setSpacing(8);
    auto* label = markerLabel(heading.toUpper(), kMarkerSectionLabelRole, Palette::textTertiary(), section);
    headingRow->addWidget(label, 0, Qt::AlignBaseline);
    headingRow->addStretch(1);
    *value = markerLabel(QString(), kMarkerSectionValueRole, Palette::textPrimary(), section);
    headingRow->addWidget(*value, 0, Qt::AlignBaseline);
    stack->addLayout(headingRow);
    sections->addWidget(section);
    return std::make_pair(section, stack);
  };

  // Mode.
  {
    auto [section, stack] = makeSection(QStringLiteral("Mode"), &m_modeValue);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    struct ModeButton {
      Tool tool;
      QString symbol;
      QString title;
      QString subtitle;
      QString tooltip;
    };
    const ModeButton buttons[] = {
        {Tool::doodle, QStringLiteral("pencil.tip"), QStringLiteral("Draw"), QStringLiteral("Ink strokes"),
         tr("Draw marker strokes")},
        {Tool::eraser, QStringLiteral("eraser"), QStringLiteral("Erase"), QStringLiteral("Remove portions"),
         tr("Erase portions of marker strokes")},
    };
    for (const ModeButton& b : buttons) {
      // The lambda copies its ModeButton because the array is local to the constructor and is gone
      // by the time the button paints.
      auto* button = new MarkerTileButton(
          [this, b](QPainter& painter, const QRectF& rect) {
            if (!m_canvas) return;
            // Compares two yes/no answers, so Draw is lit for every tool except the eraser. With
            // the select tool active, isEraserMode() is false: Draw gives false == false and is
            // active, Erase gives true == false and is not.
            const bool active = (b.tool == Tool::eraser) == isEraserMode();
            const QColor tint = isEraserMode() ? Palette::textPrimary() : colorValue(m_canvas->doodleColor());
            paintMarkerTile(painter, rect,
                            active ? markerTone(tint, 0.14) : markerTone(Palette::surfaceHighlight(), 0.42),
                            active ? markerTone(tint, 0.52) : markerTone(Palette::border(), 0.3));
            VornIcon(b.symbol, kMarkerModeIconRole.size, active ? tint : Palette::textSecondary())
                .paint(painter, QPointF(rect.left() + 10 + 9, rect.center().y()));
            // A left padding of 10, an icon column of 18 and a gap of 9 put the text at 37 from
            // the left edge. The icon is centred in its column, at 10 + 9 = 19, so both sums must
            // change together.
            const double textX = rect.left() + 10 + 18 + 9;
            painter.setFont(kMarkerButtonTitleRole.font());
            painter.setPen(Palette::textPrimary());
            const QFontMetricsF titleMetrics(painter.font());
            const QFontMetricsF subtitleMetrics(kMarkerModeSubtitleRole.font());
            // Title and subtitle are centred as one block with a gap of 2 between them. drawText()
            // at a point takes the baseline, so each line adds its own ascent to its top.
            const double block = titleMetrics.height() + 2 + subtitleMetrics.height();
            const double top = rect.center().y() - block / 2;
            painter.drawText(QPointF(textX, top + titleMetrics.ascent()), b.title);
            painter.setFont(kMarkerModeSubtitleRole.font());
            painter.setPen(Palette::textSecondary());
            painter.drawText(QPointF(textX, top + titleMetrics.height() + 2 + subtitleMetrics.ascent()), b.subtitle);
          },
          QSize(120, 44), section);
      button->setObjectName(b.tool == Tool::eraser ? QStringLiteral("canvas.markerSettings.erase")
                                                   : QStringLiteral("canvas.markerSettings.draw"));
      button->setToolTip(b.tooltip);
      button->setAccessibleName(b.title);
      const Tool tool = b.tool;
      // The handler changes just the canvas state; the highlight moves when activeToolChanged
      // brings control back to refresh().
      connect(button, &QAbstractButton::clicked, this, [this, tool] {
        if (m_canvas) m_canvas->setActiveTool(tool);
      });
      row->addWidget(button, 1);
      m_modeButtons.append(button);
    }
    stack->addLayout(row);
  }

  // Ink.
  {
    auto [section, stack] = makeSection(QStringLiteral("Ink"), &m_inkValue);
    // Kept so that refresh() can hide the heading and the swatches together in eraser mode.
    m_inkSection = section;
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // Swatches are appended in the order of kAllDoodleColors, and refresh() uses a swatch's index
    // to look its colour up in that array. Skipping or reordering a colour here would mark the
    // wrong swatch as selected.
    for (DoodleColor color : kAllDoodleColors) {
      auto* swatch = new MarkerTileButton(
          [this, color](QPainter& painter, const QRectF& rect) {
            if (!m_canvas) return;
            const bool selected = m_canvas->doodleColor() == color;
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            // The fill is inset by 2 on the left and right, so with the row spacing of 8
            // neighbouring colours appear 12 apart, while the clickable area keeps the full width.
            shape.addRoundedRect(rect.adjusted(2, 0, -2, 0), kMarkerCorner, kMarkerCorner);
            painter.fillPath(shape, colorValue(color));
            if (selected) {
              // The check mark's disc has radius 8 and sits 6 from the top and right of the
              // visible fill, which itself ends 2 before the button's edge. In a button 40 wide
              // the centre is at x = 40 - 16 = 24 and y = 14.
              const QPointF centre(rect.right() - 2 - 6 - 8, rect.top() + 6 + 8);
              painter.setPen(Qt::NoPen);
              painter.setBrush(markerTone(Palette::backgroundDeep(), 0.92));
              painter.drawEllipse(centre, 8, 8);
              VornIcon(QStringLiteral("checkmark"), 8, Palette::paper()).paint(painter, centre);
              QPainterPath ring;
              // The ring's pen of 1.5, centred 2.25 in, covers the depth from 1.5 to 3 inside the
              // fill's edge. The accent border drawn afterwards covers 0 to 2, so it overlaps the
              // ring and leaves a light line of about 1 showing. The border therefore has to be
              // painted after the ring.
              ring.addRoundedRect(rect.adjusted(2 + 2.25, 2.25, -2 - 2.25, -2.25), kMarkerCorner - 2.25,
                                  kMarkerCorner - 2.25);
              painter.strokePath(ring, QPen(markerTone(Palette::textPrimary(), 0.96), 1.5));
            }
            const double width = selected ? 2 : 0.5;
            QPainterPath edge;
            edge.addRoundedRect(rect.adjusted(2 + width / 2, width / 2, -2 - width / 2, -width / 2), kMarkerCorner,
                                kMarkerCorner);
            painter.strokePath(
                edge,
                QPen(selected ? markerTone(Palette::accent(), 0.98) : markerTone(Palette::border(), 0.42), width));
          },
          QSize(32, 32), section);
      swatch->setObjectName(QStringLiteral("canvas.markerSettings.swatch.") + colorName(color));
      swatch->setToolTip(colorName(color));
      swatch->setAccessibleName(colorName(color) + tr(" marker color"));
      connect(swatch, &QAbstractButton::clicked, this, [this, color] { selectColor(color); });
      row->addWidget(swatch, 1);
      m_swatches.append(swatch);
    }
    stack->addLayout(row);
  }

  // Size.
  {
    auto [section, stack] = makeSection(QString(), &m_sizeValue);
    // The heading changes with the mode: the label made above is replaced by one that can change.
    auto* headingRow = static_cast<QHBoxLayout*>(stack->itemAt(0)->layout());
    // Item 0 is the heading label that makeSection() added before the stretch and the value label.
    QWidget* fixed = headingRow->itemAt(0)->widget();
    m_sizeHeading = markerLabel(QString(), kMarkerSectionLabelRole, Palette::textTertiary(), section);
    // replaceWidget() returns the old layout item, which the caller then owns. The item does not
    // own its widget, so the label needs a delete of its own or it would stay visible as a child
    // of the section.
    delete headingRow->replaceWidget(fixed, m_sizeHeading);
    delete fixed;

    m_preview = new MarkerPaintedView(
        [this](QPainter& painter, const QRectF& rect) {
          if (!m_canvas) return;
          const CanvasState& s = *m_canvas;
          const bool eraser = isEraserMode();
          painter.setRenderHint(QPainter::Antialiasing);
          QPainterPath box;
          box.addRoundedRect(rect, kMarkerCorner, kMarkerCorner);
          painter.fillPath(box, markerTone(Palette::backgroundDeep(), 0.28));
          // The rounded clip keeps the grid, the stroke and the captions out of the corners. It is
          // undone by restore() before the border is drawn, so the clip does not trim that line.
          painter.save();
          painter.setClipPath(box);
          QPainterPath vertical;
          // Lines of one direction share one path and are stroked together. At a height of 82 the
          // horizontal loop gives lines at 0, 18, 36, 54 and 72. Coordinates start at 0 because
          // the view passes its own rectangle, whose origin is 0, 0.
          for (double x = 0; x <= rect.width(); x += 18) {
            vertical.moveTo(x, 0);
            vertical.lineTo(x, rect.height());
          }
          QPainterPath horizontal;
          for (double y = 0; y <= rect.height(); y += 18) {
            horizontal.moveTo(0, y);
            horizontal.lineTo(rect.width(), y);
          }
          const QPen grid(markerTone(Palette::border(), 0.2), 0.5);
          painter.strokePath(vertical, grid);
          painter.strokePath(horizontal, grid);
          // The sample is rebuilt on each repaint from the current colour, thickness and box size,
          // so a resize or a state change needs no more than an update().
          const DoodleStroke stroke = previewStroke(eraser, s.doodleColor(), s.doodleBaseThickness(), rect.size());
          QPainterPath outline = doodleStrokeOutlinePath(stroke, 0);
          // QPainterPath fills by the odd-even rule by default, which would leave holes wherever
          // the outline overlaps itself; the winding rule keeps such overlaps filled when they run
          // the same way.
          outline.setFillRule(Qt::WindingFill);
          painter.fillPath(outline, colorValue(stroke.color));
          if (eraser) {
            painter.setBrush(markerTone(Palette::textPrimary(), 0.08));
            painter.setPen(QPen(markerTone(Palette::textPrimary(), 0.68), 0.5));
            // Half of the 0.5 pen lies outside the path, so a path radius of 18.75 gives an outer
            // radius of 19.
            painter.drawEllipse(QPointF(210, 42), 19 - 0.25, 19 - 0.25);
          }
          painter.setFont(kMarkerNumberRole.font());
          painter.setPen(markerTone(Palette::textSecondary(), 0.62));
          const QRectF labels = rect.adjusted(8, 0, -8, -7);
          painter.drawText(labels, Qt::AlignLeft | Qt::AlignBottom, tr("Light pressure"));
          painter.drawText(labels, Qt::AlignRight | Qt::AlignBottom, tr("Firm pressure"));
          painter.restore();
          QPainterPath edge;
          edge.addRoundedRect(rect.adjusted(0.25, 0.25, -0.25, -0.25), kMarkerCorner, kMarkerCorner);
          painter.strokePath(edge, QPen(markerTone(Palette::border(), 0.36), 0.5));
        },
        section);
    m_preview->setObjectName(QStringLiteral("canvas.markerSettings.preview"));
    m_preview->setFixedHeight(static_cast<int>(kPreviewHeight));
    stack->addWidget(m_preview);

    VornFoundation::Property::PropertySliderOptions slider;
    // The binding's two functions capture this weak pointer instead of the card, so they still
    // work, or do nothing, after the canvas state is gone. Without a canvas the getter returns
    // 3.0, the same thickness that resetSettings() sets.
    QPointer<CanvasState> canvasState = m_canvas;
    slider.value = VornFoundation::Binding<double>(
        [canvasState] { return canvasState ? canvasState->doodleBaseThickness() : 3.0; },
        [canvasState](const double& value) {
          if (canvasState) canvasState->setDoodleBaseThickness(value);
        });
    // From 1 to 12 in steps of 0.5 there are 23 positions. A preset outside this range would set a
    // thickness that the slider cannot represent.
    slider.lower = 1;
    slider.upper = 12;
    slider.step = 0.5;
    slider.unit = QStringLiteral("px");
    slider.trackStyle = VornFoundation::Property::PropertySliderTrackStyle::unipolar;
    slider.decimals = 1;
    slider.commitsContinuously = false;
    slider.label = modeTexts(isEraserMode()).sliderLabel;
    m_slider = new VornFoundation::Property::PropertySlider(slider, section);
    stack->addWidget(m_slider);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(7);
    // Chips are appended in preset order, and refresh() relies on chip i belonging to
    // m_presets[i].
    for (double preset : m_presets) {
      auto* chip = new MarkerTileButton(
          [this, preset](QPainter& painter, const QRectF& rect) {
            if (!m_canvas) return;
            const bool current = isChipCurrent(m_canvas->doodleBaseThickness(), preset);
            paintMarkerTile(
                painter, rect,
                current ? markerTone(Palette::accent(), 0.13) : markerTone(Palette::surfaceHighlight(), 0.48),
                current ? markerTone(Palette::accent(), 0.48) : markerTone(Palette::border(), 0.32));
            painter.setFont(kMarkerNumberRole.font());
            painter.setPen(current ? Palette::accent() : Palette::textSecondary());
            painter.drawText(rect, Qt::AlignCenter, markerWholeNumber(preset));
          },
          QSize(40, 31), section);
      // The name uses the truncated number, so presets of 1.2 and 1.7 would both be named chip.1.
      // Presets need different whole parts to keep the names unique.
      chip->setObjectName(QStringLiteral("canvas.markerSettings.chip.") + markerWholeNumber(preset));
      chip->setAccessibleName(markerWholeNumber(preset));
      connect(chip, &QAbstractButton::clicked, this, [this, preset] { selectThickness(preset); });
      chips->addWidget(chip, 1);
      m_chips.append(chip);
    }
    stack->addLayout(chips);
  }
  // Takes up the spare height, so the sections stay at the top when the ink section is hidden or
  // the card is tall.
  sections->addStretch(1);
  // setWidget() switches on background filling for the widget it is given, so the call that
  // switches it off must come after this one. The body's layout also has to be set before this
  // call.
  scroll->setWidget(body);
  // The card's own ground shows through: the scroll area would fill its content in the window colour.
  body->setAutoFillBackground(false);
  column->addWidget(scroll, 1);

  // Footer.
  auto* footer = new MarkerBand(true, markerTone(Palette::backgroundDeep(), 0.12), this);
  auto* footerRow = new QHBoxLayout(footer);
  footerRow->setContentsMargins(16, 13, 16, 14);
  footerRow->setSpacing(8);
  struct FooterButton {
    QString name;
    QString symbol;
    QString title;
    bool prominent;
    QString tooltip;
    std::function<void()> action;
  };
  const FooterButton footerButtons[] = {
      {QStringLiteral("reset"), QStringLiteral("arrow.counterclockwise"), tr("Reset"), false,
       tr("Reset marker settings"), [this] { resetSettings(); }},
      {QStringLiteral("done"), QStringLiteral("checkmark"), tr("Done"), true, tr("Close marker settings"),
       [this] { closeSettings(); }},
  };
  for (const FooterButton& f : footerButtons) {
    // The look depends on the copied entry alone and not on the canvas state, which is why
    // refresh() does not repaint the footer buttons.
    auto* button = new MarkerTileButton(
        [f](QPainter& painter, const QRectF& rect) {
          QBrush fill = markerTone(Palette::surfaceHighlight(), 0.72);
          if (f.prominent) {
            QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
            gradient.setColorAt(0, Palette::accent());
            gradient.setColorAt(1, markerTone(Palette::accent(), 0.84));
            fill = QBrush(gradient);
          }
          paintMarkerTile(painter, rect, fill,
                          f.prominent ? markerTone(Palette::textPrimary(), 0.22) : markerTone(Palette::border(), 0.46));
          const QColor content = f.prominent ? Palette::paper() : Palette::textPrimary();
          painter.setFont(kMarkerButtonTitleRole.font());
          const QFontMetricsF metrics(painter.font());
          const double iconSize = 11;
          // Icon box, a gap of 6 and the title are centred as one group. With an icon box 14 wide
          // and a title 30 wide, the group is 50, so in a button 100 wide it starts at 25 and the
          // title at 45.
          const double width = VornIcon::boxSize(iconSize).width() + 6 + metrics.horizontalAdvance(f.title);
          const double left = rect.center().x() - width / 2;
          VornIcon(f.symbol, iconSize, content)
              .paint(painter, QPointF(left + VornIcon::boxSize(iconSize).width() / 2, rect.center().y()));
          painter.setPen(content);
          painter.drawText(QRectF(left + VornIcon::boxSize(iconSize).width() + 6, rect.top(), width, rect.height()),
                           Qt::AlignLeft | Qt::AlignVCenter, f.title);
        },
        QSize(100, 34), footer);
    button->setObjectName(QStringLiteral("canvas.markerSettings.") + f.name);
    button->setToolTip(f.tooltip);
    button->setAccessibleName(f.title);
    connect(button, &QAbstractButton::clicked, this, f.action);
    footerRow->addWidget(button, 1);
  }
  column->addWidget(footer);

  // The braced list compiles only while the three signals have the same member pointer type; a
  // signal with other parameters needs its own connect(). Using the card as the context object
  // ends the connections when it is destroyed.
  for (auto signal :
       {&CanvasState::activeToolChanged, &CanvasState::doodleColorChanged, &CanvasState::doodleBaseThicknessChanged}) {
    connect(&canvas, signal, this, [this] { refresh(); });
  }
  // The labels were created empty and the chips have no tooltips yet, so this first call fills
  // them without waiting for a signal.
  refresh();
}

DoodleMarkerInspectorCard::~DoodleMarkerInspectorCard() = default;

// Returns false when the canvas is gone, so callers fall back to the marker's texts and colours.
bool DoodleMarkerInspectorCard::isEraserMode() const { return m_canvas && m_canvas->activeTool() == Tool::eraser; }

// The values are matched to the fields of ModeTexts by position, so both lists must follow the
// declared order. The tooltip suffix starts with a space because refresh() puts it straight after
// a number, as in "3 px marker thickness".
DoodleMarkerInspectorCard::ModeTexts DoodleMarkerInspectorCard::modeTexts(bool eraser) {
  if (eraser) {
    return {QStringLiteral("eraser"), tr("Drag over strokes to remove portions."),
            QStringLiteral("Erase"),  QStringLiteral("Eraser Size"),
            QStringLiteral("Radius"), tr(" px eraser radius")};
  }
  return {QStringLiteral("pencil.tip"), tr("Draw directly on the canvas plane."),
          QStringLiteral("Draw"),       QStringLiteral("Stroke"),
          QStringLiteral("Thickness"),  tr(" px marker thickness")};
}

// The result is also the tail of a swatch's object name, such as
// "canvas.markerSettings.swatch.Green", so translating or renaming it changes how that widget is
// found. With no default label, compilers that check enum switches can point out a new colour;
// until it has a case it reads as "Bone".
QString DoodleMarkerInspectorCard::colorName(DoodleColor color) {
  switch (color) {
    case DoodleColor::ink:
      return QStringLiteral("Ink");
    case DoodleColor::vorn:
      return QStringLiteral("Vorn");
    case DoodleColor::green:
      return QStringLiteral("Green");
    case DoodleColor::amber:
      return QStringLiteral("Amber");
    case DoodleColor::onSurface:
      break;
  }
  return QStringLiteral("Bone");
}

// Maps the stored colour to the one drawn on screen. Four come from the palette, while onSurface
// and unlisted values share the fixed light tone at the end.
QColor DoodleMarkerInspectorCard::colorValue(DoodleColor color) {
  switch (color) {
    case DoodleColor::ink:
      return Palette::tintBlue();
    case DoodleColor::vorn:
      return Palette::accent();
    case DoodleColor::green:
      return Palette::tintGreen();
    case DoodleColor::amber:
      return Palette::warning();
    case DoodleColor::onSurface:
      break;
  }
  return Palette::srgb(0.878, 0.863, 0.843);
}

QString DoodleMarkerInspectorCard::sizeValueText(double thickness) {
  // The C formatter, for its rounding of exact halves to even.
  char buffer[64];
  // The slider moves in halves, so exact ties do occur: 2.5 prints as "2" and 3.5 as "4".
  // snprintf() never writes past the buffer; a longer number would be cut short.
  std::snprintf(buffer, sizeof buffer, "%.0f", thickness);
  return QString::fromLatin1(buffer) + QStringLiteral(" px");
}

bool DoodleMarkerInspectorCard::isChipCurrent(double thickness, double preset) {
  // The tolerance absorbs floating-point noise but stays far below the slider's step of 0.5, so a
  // thickness of 3.5 lights neither a chip for 3 nor one for 4.
  return std::abs(thickness - preset) < 0.01;
}

QList<DoodlePoint> DoodleMarkerInspectorCard::previewStrokePoints(double width, double height) {
  // The curve keeps 34 clear at both ends. In a box narrower than 69 the end is held at 35, so the
  // span s is at least 1 and the curve never runs backwards. A width of 300 gives x3 = 266 and s =
  // 232.
  const double x3 = std::max(width - 34, 35.0);
  const double s = x3 - 34;
  // The four control points of a cubic Bézier curve, with x scaled by the span and y by the box
  // height. At a height of 82 the curve starts at y = 50.02, is pulled up towards 18.04, then down
  // towards 59.04, and ends at 38.54.
  const QPointF p0(34, 0.61 * height);
  const QPointF p1(34 + 0.24 * s, 0.22 * height);
  const QPointF p2(34 + 0.55 * s, 0.72 * height);
  const QPointF p3(x3, 0.47 * height);
  QList<DoodlePoint> points;
  points.reserve(23);
  // Both ends are included, so 22 intervals need 23 points, which matches the reserve above.
  for (int i = 0; i <= 22; ++i) {
    const double t = i / 22.0;
    const double u = 1 - t;
    const QPointF p = u * u * u * p0 + 3 * t * u * u * p1 + 3 * t * t * u * p2 + t * t * t * p3;
    // Pressure grows evenly with t: 0.22 at the start, 0.56 at the middle point (i = 11) and 0.9
    // at the end.
    const double pressure = t <= 0 ? 0.22 : 0.22 + 0.68 * std::min(t, 1.0);
    points.append(DoodlePoint{p.x(), p.y(), pressure});
  }
  return points;
}

DoodleStroke DoodleMarkerInspectorCard::previewStroke(bool eraser, DoodleColor color, double thickness,
                                                      const QSizeF& size) {
  DoodleStroke stroke;
  stroke.id = QUuid::createUuid();
  // In eraser mode the sample is always ink, whatever colour is chosen, since it stands for a
  // stroke being erased and not for the next one.
  stroke.color = eraser ? DoodleColor::ink : color;
  // The sample is drawn thicker than the setting, but at least 2 wide: a thickness of 3 gives
  // 5.55, and 1 would give 1.85 and is raised to 2.
  stroke.baseThickness = std::max(thickness * 1.85, 2.0);
  stroke.points = previewStrokePoints(size.width(), size.height());
  return stroke;
}

void DoodleMarkerInspectorCard::closeSettings() {
  assertMainThread();
  // Both targets are checked before either is changed, so the tool is not switched while the
  // card's visibility flag stays as it was.
  if (!m_canvas || !m_flags) return;
  m_canvas->setActiveTool(Tool::select);
  m_flags->setMarkerSettingsVisible(false);
}

void DoodleMarkerInspectorCard::resetSettings() {
  assertMainThread();
  if (!m_canvas) return;
  CanvasState& canvas = *m_canvas;
  // Choosing the marker also takes the card out of eraser mode, which brings the ink section back
  // once refresh() runs.
  canvas.setActiveTool(Tool::doodle);
  if (canvas.doodleColor() != DoodleColor::ink) canvas.setDoodleColor(DoodleColor::ink);
  canvas.setDoodleBaseThickness(3);
}

void DoodleMarkerInspectorCard::selectColor(DoodleColor color) {
  assertMainThread();
  // Clicking the swatch that is already selected writes nothing to the canvas state.
  if (m_canvas && m_canvas->doodleColor() != color) m_canvas->setDoodleColor(color);
}

void DoodleMarkerInspectorCard::selectThickness(double thickness) {
  assertMainThread();
  // The value is passed on as given; this method applies no range of its own, so the caller picks
  // a sensible thickness.
  if (m_canvas) m_canvas->setDoodleBaseThickness(thickness);
}

void DoodleMarkerInspectorCard::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  // A tool cursor set over the canvas does not stay over the card.
  setCursor(Qt::ArrowCursor);
}

// Copies the canvas state into the widgets and calls no canvas setter itself, so it can run from
// the change signals without starting another round. A new widget that depends on the state must
// be updated here as well.
void DoodleMarkerInspectorCard::refresh() {
  if (!m_canvas) return;
  const CanvasState& canvas = *m_canvas;
  const bool eraser = isEraserMode();
  const ModeTexts texts = modeTexts(eraser);
  m_subtitle->setText(texts.subtitle);
  m_modeValue->setText(texts.modeValue);
  m_inkSection->setVisible(!eraser);
  m_inkValue->setText(colorName(canvas.doodleColor()));
  m_sizeHeading->setText(texts.sizeHeading.toUpper());
  m_sizeValue->setText(sizeValueText(canvas.doodleBaseThickness()));
  // Thickness and colour changes also come through here, so the slider's options are replaced only
  // when the label differs, which happens on a switch between marker and eraser.
  if (m_slider->options().label != texts.sliderLabel) {
    VornFoundation::Property::PropertySliderOptions options = m_slider->options();
    options.label = texts.sliderLabel;
    m_slider->setOptions(options);
  }
  // The thickness may have been changed by a chip or by Reset instead of the slider, so the slider
  // is told to refresh after every change.
  m_slider->refresh();
  for (int i = 0; i < m_chips.size(); ++i) {
    // value(i) returns 0 for an index outside the list, where operator[] would require a valid
    // one. In eraser mode a preset of 6 reads "6 px eraser radius".
    m_chips[i]->setToolTip(markerWholeNumber(m_presets.value(i)) + texts.chipTooltipSuffix);
  }
  for (int i = 0; i < m_swatches.size(); ++i) {
    // Works because the swatches were appended in the order of kAllDoodleColors.
    const bool selected = kAllDoodleColors[static_cast<std::size_t>(i)] == canvas.doodleColor();
    m_swatches[i]->setProperty("accessibilityValue", selected ? tr("Selected") : tr("Not selected"));
    m_swatches[i]->update();
  }
  // These widgets hold no copy of the state, so Qt does not know that their look has changed.
  // update() schedules the repaint in which their paint functions read the new values.
  for (QAbstractButton* chip : m_chips) chip->update();
  for (QAbstractButton* button : m_modeButtons) button->update();
  m_toolIcon->update();
  m_preview->update();
}

}  // namespace vorn
