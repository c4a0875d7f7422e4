/*
 * Shows the source and target frame rates on a card and, when a timeline rate is known, a verdict
 * on how the target fits it, with chips that offer other rates. The constructor builds the rows
 * once with empty value labels; setRates fills them, shows or hides the timeline part and swaps
 * the chips when the offered rates change. A click on a chip only calls onPick, so the card shows
 * a new target once its owner calls setRates again. paintEvent takes its tint from the
 * m_hasVerdict and m_clean that setRates left behind.
 */
#include "inspector/modifiers/clip/FPSConformSummary.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/tokens/Palette.h"
#include "inspector/modifiers/visual/VisualEditorParts.h"
#include "modifiers/clip/FPSChangeModifier.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace vorn::inspector {

using namespace VisualEditorStyle;

namespace {

QString fpsChipText(qint64 fps) { return QString::number(fps) + QStringLiteral(" fps"); }

// Shared by the chips and the timeline rate label, so a rate looks the same in both places.
QFont fpsChipFont() {
  return VornTypography::Role{VornTypography::Family::system,      9,     VornTypography::Weight::semibold,
                              VornTypography::TextStyle::caption2, false, true}
      .font();
}

// One rate column: the upper-case label over the rate and "fps".
QWidget* fpsRateColumn(const QString& label, bool emphasised, QLabel** rate, QWidget* parent) {
  // The caller gets the value label back through `rate`. It starts empty and belongs to the
  // column, so the pointer is good only as long as the column lives.
  auto* column = new QWidget(parent);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  QFont caption = smallBoldFont();
  caption.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
  layout->addWidget(makeLabel(label.toUpper(), caption, mutedText(), column));
  auto* row = new QHBoxLayout;
  row->setSpacing(2);
  *rate = makeLabel(QString(), emphasised ? ClipEditorStyle::valueFont() : ClipEditorStyle::smallValueFont(),
                    emphasised ? primaryText() : secondaryText(), column);
  // Aligning both labels on the baseline keeps "fps" on the foot of the number, whatever the
  // heights of the two fonts.
  row->addWidget(*rate, 0, Qt::AlignBaseline);
  row->addWidget(makeLabel(QStringLiteral("fps"), smallBoldFont(), mutedText(), column), 0, Qt::AlignBaseline);
  row->addStretch(1);
  layout->addLayout(row);
  return column;
}

}  // namespace

FPSFixChip::FPSFixChip(qint64 fps, QWidget* parent) : QAbstractButton(parent), m_fps(fps) {
  // Tab reaches the chip, but a mouse click does not take the keyboard focus from another control.
  setFocusPolicy(Qt::TabFocus);
  setFont(fpsChipFont());
  // sizeHint measures this text in the font set above, and the fixed size policy makes that hint
  // the chip's exact size.
  setText(fpsChipText(fps));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  VornFoundation::setAccessibility(this, QStringLiteral("fps-change-fix-") + QString::number(fps),
                                   QStringLiteral("Use ") + fpsChipText(fps));
}

QSize FPSFixChip::sizeHint() const {
  const QFontMetricsF metrics(font());
  // Rounds up before padding, because a plain int conversion would cut a fraction off and squeeze
  // the text. An advance of 31.2 becomes 32, plus 16 gives 48: 8 pixels on each side.
  return {int(std::ceil(metrics.horizontalAdvance(text()))) + 16, int(std::ceil(metrics.height())) + 4};
}

void FPSFixChip::paintEvent(QPaintEvent*) {
  paintAsOneLayer(this, isDown() ? 0.76 : 1.0, [this](QPainter& painter) {
    const QRectF bounds(0, 0, width(), height());
    QPainterPath plate;
    plate.addRoundedRect(bounds, 5, 5);
    painter.fillPath(plate, Palette::withOpacity(green(), 0.10));
    painter.setPen(QPen(Palette::withOpacity(green(), 0.40), 0.75));
    painter.setBrush(Qt::NoBrush);
    // A 0.75 pen is centred on its path, so the inset of half that, 0.375, keeps the whole line
    // inside the widget. The radius shrinks with it, from 5 to about 4.6, to run parallel to the
    // plate.
    painter.drawRoundedRect(bounds.adjusted(0.375, 0.375, -0.375, -0.375), 4.6, 4.6);
    painter.setFont(font());
    painter.setPen(green());
    painter.drawText(bounds, Qt::AlignCenter, text());
  });
}

// Leaves the timeline and verdict widgets unhidden and their texts empty, so setRates has to run
// before the card is shown.
FPSConformSummary::FPSConformSummary(std::function<void(double)> onPick, QWidget* parent)
    : QWidget(parent), m_onPick(std::move(onPick)) {
  VornFoundation::setAccessibility(this, QStringLiteral("fps-change-conform"), QString());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* rates = new QHBoxLayout;
  rates->setContentsMargins(12, 8, 12, 8);
  rates->setSpacing(12);
  rates->addWidget(fpsRateColumn(QStringLiteral("Source"), false, &m_source, this));
  rates->addWidget(new SymbolGlyph(QStringLiteral("arrow.right"), 9, mutedText(), this));
  rates->addWidget(fpsRateColumn(QStringLiteral("Target"), true, &m_target, this));
  rates->addStretch(1);
  column->addLayout(rates);

  m_timelineDivider = makeDivider(0.30, this);
  column->addWidget(m_timelineDivider);

  // The rows are layouts of the card itself, so a text that rewraps resizes the card at once.
  m_timelineRow = new QHBoxLayout;
  m_timelineRow->setContentsMargins(12, 6, 12, 6);
  m_timelineRow->setSpacing(4);
  // Kept in a list because a layout cannot be hidden itself: setRates hides the row widget by
  // widget.
  m_timelineWidgets = {new SymbolGlyph(QStringLiteral("timeline.selection"), 9, tertiaryText(), this),
                       makeLabel(QStringLiteral("Project timeline"), smallFont(), tertiaryText(), this)};
  m_timelineRate = makeLabel(QString(), fpsChipFont(), secondaryText(), this);
  m_ratio = makeLabel(QString(), smallDigitsFont(), mutedText(), this);
  m_ratio->setObjectName(QStringLiteral("fps-change-conform-ratio"));
  m_timelineWidgets << m_timelineRate << m_ratio;
  m_timelineRow->addWidget(m_timelineWidgets[0]);
  m_timelineRow->addWidget(m_timelineWidgets[1]);
  m_timelineRow->addWidget(m_timelineRate);
  // The fixed 8 pixels keep the rate and the ratio apart even when the stretch after them shrinks
  // to nothing.
  m_timelineRow->addSpacing(8);
  m_timelineRow->addStretch(1);
  m_timelineRow->addWidget(m_ratio);
  column->addLayout(m_timelineRow);

  m_verdictRow = new QHBoxLayout;
  m_verdictRow->setContentsMargins(12, 8, 12, 8);
  m_verdictRow->setSpacing(8);
  m_verdictSymbol = new SymbolGlyph(QString(), 10, green(), this);
  // The stretch below the symbol holds it at the top, beside the first line of the headline, when
  // the texts wrap over several lines.
  auto* symbolColumn = new QVBoxLayout;
  symbolColumn->setContentsMargins(0, 1, 0, 0);
  symbolColumn->setSpacing(0);
  symbolColumn->addWidget(m_verdictSymbol);
  symbolColumn->addStretch(1);
  m_verdictRow->addLayout(symbolColumn);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  m_headline = makeLabel(QString(), labelFont(), primaryText(), this);
  m_headline->setObjectName(QStringLiteral("fps-change-conform-headline"));
  m_headline->setWordWrap(true);
  m_explanation = makeLabel(QString(), smallFont(), secondaryText(), this);
  m_explanation->setObjectName(QStringLiteral("fps-change-conform-explanation"));
  m_explanation->setWordWrap(true);
  texts->addWidget(m_headline);
  texts->addWidget(m_explanation);
  m_chipLayout = new QHBoxLayout;
  m_chipLayout->setContentsMargins(0, 1, 0, 0);
  m_chipLayout->setSpacing(4);
  // Stays the last item of the layout: setRates inserts the chips in front of it, which packs them
  // to the left.
  m_chipLayout->addStretch(1);
  texts->addLayout(m_chipLayout);
  m_verdictRow->addLayout(texts, 1);
  column->addLayout(m_verdictRow);
}

void FPSConformSummary::setRates(double source, double target, std::optional<double> projectFps) {
  m_source->setText(FPSChangeModifier::formatFrameRate(source));
  m_target->setText(FPSChangeModifier::formatFrameRate(target));
  const bool hasTimeline = projectFps.has_value();
  m_timelineDivider->setVisible(hasTimeline);
  for (QWidget* widget : m_timelineWidgets) widget->setVisible(hasTimeline);
  // The casts give the braced list one element type; three different pointer types would not
  // compile.
  for (QWidget* widget : {static_cast<QWidget*>(m_verdictSymbol), static_cast<QWidget*>(m_headline),
                          static_cast<QWidget*>(m_explanation)})
    widget->setVisible(hasTimeline);
  m_hasVerdict = hasTimeline;
  // Filled only when there is a timeline rate and the target does not conform cleanly. In the
  // other cases it stays empty, and the comparison below then removes chips left from earlier
  // rates.
  QList<qint64> offered;
  if (hasTimeline) {
    const double p = *projectFps;
    m_timelineRate->setText(FPSChangeModifier::formatFrameRate(p) + QStringLiteral(" fps"));
    m_ratio->setText(FPSChangeModifier::conformRatioText(target, p));
    m_clean = FPSChangeModifier::conformsCleanly(target, p);
    m_verdictSymbol->setSymbol(
        m_clean ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.triangle.fill"),
        m_clean ? green() : amber());
    m_headline->setText(FPSChangeModifier::conformHeadline(target, p));
    m_explanation->setText(FPSChangeModifier::conformExplanation(target, p));
    if (!m_clean) offered = FPSChangeModifier::conformAlternatives(target, p, source);
  } else {
    // False here means "no verdict", not a bad one, so isClean tells something only together with
    // hasVerdict.
    m_clean = false;
    m_ratio->clear();
    m_headline->clear();
    m_explanation->clear();
  }
  QList<qint64> shown;
  // Compares rates and order, so chips that already match survive the call. With 24 and 48 on
  // show, an offer of 24 and 48 changes nothing, while an offer of 48 alone replaces both.
  for (const FPSFixChip* chip : m_chips) shown << chip->fps();
  if (shown != offered) {
    // Removed later: this can run while the environment notifies every child, the old chips among them.
    for (FPSFixChip* chip : m_chips) {
      // Hidden before it loses its parent, since a widget without a parent is a window of its own.
      // Leaving the parent also takes the chip out of m_chipLayout at once, so the insert
      // positions below start from zero again.
      chip->hide();
      chip->setParent(nullptr);
      chip->deleteLater();
    }
    m_chips.clear();
    for (qint64 fps : offered) {
      auto* chip = new FPSFixChip(fps, this);
      // The rate is captured by value because the loop variable is gone by the time of a click.
      // Without an onPick callback the click does nothing.
      connect(chip, &QAbstractButton::clicked, this, [this, fps] {
        if (m_onPick) m_onPick(double(fps));
      });
      // The count before the append is the chip's position: the first goes to 0, the second to 1,
      // each ahead of the stretch.
      m_chipLayout->insertWidget(int(m_chips.size()), chip);
      m_chips.append(chip);
    }
  }
  // The labels repaint themselves, but the card's tint depends on m_clean and m_hasVerdict, which
  // only paintEvent reads.
  update();
}

QString FPSConformSummary::sourceText() const { return m_source->text(); }
QString FPSConformSummary::targetText() const { return m_target->text(); }
QString FPSConformSummary::ratioText() const { return m_hasVerdict ? m_ratio->text() : QString(); }
QString FPSConformSummary::headline() const { return m_headline->text(); }
QString FPSConformSummary::explanation() const { return m_explanation->text(); }
bool FPSConformSummary::hasVerdict() const { return m_hasVerdict; }

void FPSConformSummary::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds(0, 0, width(), height());
  QPainterPath card;
  card.addRoundedRect(bounds, 8, 8);
  painter.fillPath(card, raisedSurface());
  if (m_hasVerdict) {
    painter.save();
    // The row's rectangle has square corners, so the tint is clipped to the rounded card. The
    // restore lifts the clip before the outline is drawn.
    painter.setClipPath(card);
    painter.fillRect(QRectF(m_verdictRow->geometry()), Palette::withOpacity(m_clean ? green() : amber(), 0.08));
    painter.restore();
  }
  painter.setPen(QPen(Palette::withOpacity(border(), 0.5), 0.75));
  painter.setBrush(Qt::NoBrush);
  // Inset by half the pen width, as on the chip, so the outline is not cut at the widget's edge.
  painter.drawRoundedRect(bounds.adjusted(0.375, 0.375, -0.375, -0.375), 7.6, 7.6);
}

}  // namespace vorn::inspector
