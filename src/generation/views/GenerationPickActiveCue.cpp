/*
 * Shows a picking instruction with a nudging arrow, a count and tiles of the staged cards. The
 * constructor builds these pieces and a looping animation, and set() fills them from the draft's
 * kind and its picks. Showing the cue starts the animation unless motion is reduced, and hiding it
 * stops it. Each animation value goes through setArrowOffset, which stores it in m_arrowOffset and
 * repaints the arrow; the arrow reads that same field by reference.
 */
#include "generation/views/GenerationPickActiveCue.h"

#include "design/SymbolImage.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/ReduceMotion.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "generation/views/GenerationPanelLook.h"
#include "platform/MainThread.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSequentialAnimationGroup>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace vorn {
namespace {

using VornTypography::Family;
using VornTypography::Role;
using VornTypography::TextStyle;
using VornTypography::Weight;

// The size given here sets both the arrow widget's height and the square its symbol is drawn in.
constexpr Role kCueArrow{Family::system, 12, Weight::semibold, TextStyle::callout, false, false};
constexpr Role kCueTitle{Family::system, 11, Weight::semibold, TextStyle::caption, false, false};
constexpr Role kCueSubtitle{Family::system, 8, Weight::medium, TextStyle::caption2, false, false};
constexpr Role kCueCount{Family::technical, 10, Weight::medium, TextStyle::caption2, false, true};
constexpr double kNudge = 3;
// The length of one direction, so a full nudge there and back takes 1800 ms.
constexpr int kNudgeMilliseconds = 900;

QColor pickAccent() { return GenerationPanelLook::violet(); }

// The arrow, drawn shifted left by the cue's current offset.
class CueArrow : public QWidget {
 public:
  explicit CueArrow(const double& offset, QWidget* parent) : QWidget(parent), m_offset(offset) {
    // The extra kNudge of width is the room the symbol moves in: a 12 point symbol in a widget 15
    // wide.
    setFixedSize(int(kCueArrow.size + kNudge), int(kCueArrow.size));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At offset 0 the symbol spans x 3 to 15 and at offset 3 it spans 0 to 12, so it stays inside
    // the widget over the whole nudge.
    SymbolImage::draw(painter, QStringLiteral("arrow.left"), QRectF(kNudge - m_offset, 0, kCueArrow.size, kCueArrow.size),
                      pickAccent());
  }

 private:
  // Bound to the cue's m_arrowOffset, not a copy, so every paint sees the latest value. Whatever
  // is passed to the constructor has to outlive the painting of this widget.
  const double& m_offset;
};

// The staged count on a tinted capsule.
class CueCount : public QLabel {
 public:
  explicit CueCount(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("generation-pick-active-count"));
    setFont(kCueCount.font());
    setAlignment(Qt::AlignCenter);
    // Adds 8 on each side to the label's size hint, which keeps the digits clear of the capsule's
    // round ends as the number grows.
    setContentsMargins(8, 0, 8, 0);
    setMinimumHeight(20);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  // Replaces QLabel's own painting, so the text has to be drawn here too, after the capsule that
  // lies under it.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::withOpacity(pickAccent(), 0.16));
    painter.drawRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    painter.setFont(font());
    painter.setPen(pickAccent());
    painter.drawText(bounds, Qt::AlignCenter, text());
  }
};

}  // namespace

GenerationPickActiveCue::GenerationPickActiveCue(GenerationAssetResolver resolve, QWidget* parent) : QWidget(parent) {
  assertMainThread();
  setObjectName(QStringLiteral("generation-pick-active-cue"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(10, 10, 10, 10);
  column->setSpacing(10);
  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  m_arrow = new CueArrow(m_arrowOffset, this);
  VornFoundation::setAccessibilityHidden(m_arrow, true);
  header->addWidget(m_arrow, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  // The image wording is a starting text that stays until the first call of set().
  m_title = GenerationPanelLook::makeLabel(title(CardKind::image), kCueTitle, GenerationPanelLook::primaryText(), this);
  m_subtitle =
      GenerationPanelLook::makeLabel(subtitle(CardKind::image), kCueSubtitle, GenerationPanelLook::mutedText(), this);
  texts->addWidget(m_title);
  texts->addWidget(m_subtitle);
  header->addLayout(texts);
  header->addSpacing(8);
  header->addStretch(1);
  m_count = new CueCount(this);
  m_count->setText(QStringLiteral("0"));
  header->addWidget(m_count, 0, Qt::AlignVCenter);
  column->addLayout(header);
  m_grid = new GenerationAttachmentTileGrid(std::move(resolve), this);
  m_grid->hide();
  column->addWidget(m_grid);

  // Three points to the left and back, easing both ways, for as long as the cue is shown.
  m_nudge = new QSequentialAnimationGroup(this);
  // Two steps run in sequence, 0 to 3 and then 3 to 0. Each ends where the next begins, so the
  // arrow does not jump between steps or when the loop restarts.
  for (const auto& [from, to] : {std::pair{0.0, kNudge}, std::pair{kNudge, 0.0}}) {
    auto* step = new QVariantAnimation(m_nudge);
    step->setStartValue(from);
    step->setEndValue(to);
    step->setDuration(kNudgeMilliseconds);
    step->setEasingCurve(QEasingCurve::InOutSine);
    connect(step, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setArrowOffset(value.toDouble()); });
    m_nudge->addAnimation(step);
  }
  // A loop count of -1 repeats until stop() is called.
  m_nudge->setLoopCount(-1);
}

// The group is a child and is deleted only after this body, so it is stopped while the arrow and
// offset its steps write to still exist.
GenerationPickActiveCue::~GenerationPickActiveCue() { m_nudge->stop(); }

QString GenerationPickActiveCue::title(CardKind kind) {
  return kind == CardKind::audio ? QStringLiteral("Pick a clip on the canvas") : QStringLiteral("Pick on the canvas");
}

QString GenerationPickActiveCue::subtitle(CardKind kind) {
  return kind == CardKind::audio ? QStringLiteral("Click a clip to use as source")
                                 : QStringLiteral("Click cards — they land here");
}

// Brings the whole cue in line with the given kind and picks; nothing is kept from the previous
// call, so callers pass the full staged list each time.
void GenerationPickActiveCue::set(CardKind kind, const QList<QUuid>& stagedIDs, const QList<CanvasCard>& cards) {
  assertMainThread();
  m_title->setText(title(kind));
  m_subtitle->setText(subtitle(kind));
  // Comparing the title is enough, since title() and subtitle() both depend only on whether the
  // kind is audio. A call that changes just the picks skips this.
  if (accessibleName() != title(kind))
    VornFoundation::setAccessibility(this, objectName(), title(kind), subtitle(kind));
  m_count->setText(QString::number(stagedIDs.size()));
  m_grid->set(stagedIDs, cards, {});
  // A hidden grid takes neither height nor spacing in the column, so with no picks the box shrinks
  // to its header.
  m_grid->setVisible(!stagedIDs.isEmpty());
}

bool GenerationPickActiveCue::isNudging() const { return m_nudge->state() == QAbstractAnimation::Running; }

void GenerationPickActiveCue::setArrowOffset(double offset) {
  m_arrowOffset = offset;
  m_arrow->update();
}

// A change of the motion setting while the cue is visible takes effect at the next show.
void GenerationPickActiveCue::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Read when the cue comes on screen: with less motion the arrow stays where it is.
  if (!VornFoundation::reducesMotion() && !isNudging()) m_nudge->start();
}

void GenerationPickActiveCue::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  m_nudge->stop();
  // Stopping leaves the arrow wherever the last step put it. The reset makes the next show begin
  // at rest, also when reduced motion then keeps the animation from starting.
  setArrowOffset(0);
}

void GenerationPickActiveCue::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A pen 1 wide is centred on its path, so the half-point inset keeps the outline within the
  // widget: at a width of 100 the path runs from 0.5 to 99.5 and the stroke covers 0 to 100.
  const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath box;
  box.addRoundedRect(bounds, 8, 8);
  painter.fillPath(box, Palette::withOpacity(pickAccent(), 0.1));
  painter.setPen(QPen(Palette::withOpacity(pickAccent(), 0.42), 1));
  painter.drawPath(box);
}

}  // namespace vorn
