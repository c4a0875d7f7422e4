/*
 * Turns the open input selection and the cards into a short list of coloured texts, and shows them
 * between a Cancel and a Done button on a shadowed capsule. Data comes in through set(), which
 * computes the texts and stops there if they equal the ones on show; otherwise it replaces the
 * labels and then fades the box that holds them. The list m_status is what ties these steps
 * together: it is compared, it tells the first status from a later one, and the labels are made
 * from it. A chip made by following() calls set() from the canvas's signals, while the buttons run
 * the callbacks given at construction.
 */
#include "generation/views/InputSelectionChip.h"

#include "design/SymbolImage.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/ReduceMotion.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/CanvasState.h"
#include "generation/views/GenerationPanelLook.h"
#include "platform/MainThread.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>

#include <algorithm>

namespace vorn {
namespace {

using VornTypography::Family;
using VornTypography::Role;
using VornTypography::TextStyle;
using VornTypography::Weight;

constexpr Role kChipCount{Family::system, 12, Weight::semibold, TextStyle::callout, false, true};
constexpr Role kChipSmall{Family::system, 11, Weight::medium, TextStyle::caption, false, false};
constexpr Role kChipPlainCount{Family::system, 12, Weight::medium, TextStyle::callout, false, true};
constexpr Role kChipButtonSymbol{Family::system, 11, Weight::semibold, TextStyle::caption, false, false};

// The space the shadow (radius 16, 6 points down) needs around the capsule.
constexpr int kShadowSide = 16;
// The shadow reaches 16 points each way and is moved 6 down, so it needs 16 - 6 = 10 above and 16
// + 6 = 22 below. Change these together with the effect's offset in the constructor.
constexpr int kShadowTop = 10;
constexpr int kShadowBottom = 22;

// Hands out references to the namespace constants, so a caller may keep the result. The small role
// leaves the switch for the shared return, which also gives the function a result for a value
// outside the enumeration.
const Role& roleFont(InputSelectionChip::StatusText::Role role) {
  switch (role) {
    case InputSelectionChip::StatusText::Role::count:
      return kChipCount;
    case InputSelectionChip::StatusText::Role::plainCount:
      return kChipPlainCount;
    case InputSelectionChip::StatusText::Role::small:
      break;
  }
  return kChipSmall;
}

// A chip button: the symbol and the text in one colour, 12 points in from each side, 40 points high; the whole
// padded rectangle takes clicks.
class ChipButton : public QAbstractButton {
 public:
  ChipButton(QString symbol, const QString& text, QColor color, QWidget* parent)
      : QAbstractButton(parent), m_symbol(std::move(symbol)), m_color(std::move(color)) {
    setText(text);
    // Reached with Tab but not by a click, so clicking the chip leaves the keyboard focus with the
    // widget that has it.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
  }
  QSize sizeHint() const override {
    // The fixed parts add up to 12 + 11 + 4 + 12 = 39, so a text 37.2 wide gives 76.2 and a hint
    // of 77. Rounding up matters: a truncated width would be narrower than the text and its
    // padding.
    const double text = QFontMetricsF(kChipSmall.font()).horizontalAdvance(this->text());
    return {int(std::ceil(12 + kChipButtonSymbol.size + 4 + text + 12)), 40};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = kChipButtonSymbol.size;
    const QColor color = isDown() ? Palette::withOpacity(m_color, 0.7) : m_color;
    SymbolImage::draw(painter, m_symbol, QRectF(12, (height() - side) / 2, side, side), color);
    painter.setFont(kChipSmall.font());
    painter.setPen(color);
    // The rectangle runs on to the right edge, over the right padding, so a small difference
    // between measured and drawn text does not cut off the last letter.
    painter.drawText(QRectF(12 + side + 4, 0, width() - (12 + side + 4), height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text());
  }

 private:
  QString m_symbol;
  QColor m_color;
};

// The 0.5-point divider between the buttons and the status.
class ChipDivider : public QWidget {
 public:
  explicit ChipDivider(QWidget* parent) : QWidget(parent) { setFixedSize(1, 18); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Half a point wide and a quarter in, which centres the line in the widget's width of 1.
    painter.fillRect(QRectF(0.25, 0, 0.5, height()), Palette::withOpacity(Qt::white, 0.15));
  }
};

// The capsule: a translucent dark ground of about the weight of the platform's glass, with a faint rim.
class ChipCapsule : public QWidget {
 public:
  explicit ChipCapsule(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The rim's pen is 1 wide and centred on the path, so half of it would fall outside the widget
    // without this inset. A capsule 40 high gets a path 39 high with corners of 19.5, which makes
    // the ends full half circles.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    painter.fillPath(capsule, Palette::withOpacity(Palette::surface(), 0.86));
    painter.setPen(QPen(Palette::withOpacity(Qt::white, 0.08), 1));
    painter.drawPath(capsule);
  }
};

}  // namespace

QColor InputSelectionChip::defaultCancelColor() { return Palette::danger(); }
QColor InputSelectionChip::defaultConfirmColor() { return Palette::tintGreen(); }

// The closing set() puts up the status for an empty selection, so m_cancelColor and the status box
// with its layout must exist before it runs.
InputSelectionChip::InputSelectionChip(std::function<void()> onCancel, std::function<void()> onConfirm,
                                       QColor cancelColor, QColor confirmColor, QWidget* parent)
    : QWidget(parent), m_cancelColor(std::move(cancelColor)), m_confirmColor(std::move(confirmColor)) {
  assertMainThread();
  setAttribute(Qt::WA_NoSystemBackground);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(kShadowSide, kShadowTop, kShadowSide, kShadowBottom);
  // Holds the chip at its layout's size hint, shadow margins included, so it grows and shrinks
  // with the status. rebuildStatus() corrects the position afterwards.
  outer->setSizeConstraint(QLayout::SetFixedSize);
  m_capsule = new ChipCapsule(this);
  auto* shadow = new QGraphicsDropShadowEffect(m_capsule);
  shadow->setColor(Palette::withOpacity(Qt::black, 0.25));
  shadow->setBlurRadius(32);
  shadow->setOffset(0, 6);
  m_capsule->setGraphicsEffect(shadow);
  outer->addWidget(m_capsule);

  auto* row = new QHBoxLayout(m_capsule);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  m_cancel = new ChipButton(QStringLiteral("xmark"), QStringLiteral("Cancel"), m_cancelColor, m_capsule);
  // The callback lives in the connection, not in a member, and may be empty.
  connect(m_cancel, &QAbstractButton::clicked, this, [onCancel = std::move(onCancel)] {
    if (onCancel) onCancel();
  });
  row->addWidget(m_cancel, 0, Qt::AlignVCenter);
  row->addWidget(new ChipDivider(m_capsule), 0, Qt::AlignVCenter);
  m_statusBox = new QWidget(m_capsule);
  // Keeps the capsule from shrinking around a short status; the stretches added in rebuildStatus()
  // centre the labels in the spare width.
  m_statusBox->setMinimumWidth(96);
  m_statusLayout = new QHBoxLayout(m_statusBox);
  m_statusLayout->setContentsMargins(12, 0, 12, 0);
  m_statusLayout->setSpacing(4);
  row->addWidget(m_statusBox, 0, Qt::AlignVCenter);
  row->addWidget(new ChipDivider(m_capsule), 0, Qt::AlignVCenter);
  m_confirm = new ChipButton(QStringLiteral("checkmark"), QStringLiteral("Done"), m_confirmColor, m_capsule);
  connect(m_confirm, &QAbstractButton::clicked, this, [onConfirm = std::move(onConfirm)] {
    if (onConfirm) onConfirm();
  });
  row->addWidget(m_confirm, 0, Qt::AlignVCenter);
  set(InputSelectionMode{}, {});
}

InputSelectionChip* InputSelectionChip::following(CanvasState& canvas, std::function<void()> onCancel,
                                                  std::function<void()> onConfirm, QWidget* parent) {
  auto* chip = new InputSelectionChip(std::move(onCancel), std::move(onConfirm), defaultCancelColor(),
                                      defaultConfirmColor(), parent);
  QPointer<CanvasState> source(&canvas);
  const auto follow = [chip, source] {
    // With no open selection the last status stays on show, since there is nothing to compute a
    // new one from. The guarded pointer covers a canvas that is already gone.
    if (source && source->inputSelection()) chip->set(*source->inputSelection(), source->cards());
  };
  // The chip is the context object of both connections, so they end with it and the captured raw
  // pointer is not used after its destruction. The direct call below fills in the present state,
  // as the signals report later changes only.
  connect(&canvas, &CanvasState::inputSelectionChanged, chip, follow);
  connect(&canvas, &CanvasState::cardsChanged, chip, follow);
  follow();
  return chip;
}

int InputSelectionChip::pickedTextCount(const InputSelectionMode& mode, const QList<CanvasCard>& cards) {
  return mode.pickedCount(CardKind::text, cards);
}

// The first matching case wins: nothing staged, a video frame target, accepted images with a
// capacity other than 0, accepted texts, then a plain count. A mode that accepts both images and
// texts is therefore worded as references, unless its image capacity is 0. Each case returns at
// least one text, which set() relies on.
QList<InputSelectionChip::StatusText> InputSelectionChip::statusTexts(const InputSelectionMode& mode,
                                                                      const QList<CanvasCard>& cards,
                                                                      const QColor& cancelColor) {
  using R = StatusText::Role;
  const QColor light = GenerationPanelLook::primaryText();
  const QColor muted = GenerationPanelLook::secondaryText();
  const qsizetype staged = mode.picked.size();
  const int capacity = mode.imageCapacity;
  if (staged == 0) return {{QStringLiteral("Click cards to add"), R::small, muted}};
  if (mode.videoFrameTarget) {
    // With 1 of 2 frames staged this reads "1 / 2 frames" with a light count; at 2 of 2 the count
    // takes the cancel colour. The noun follows the capacity, not the staged number.
    return {{QString::number(staged), R::count, staged < capacity ? light : cancelColor},
            {QStringLiteral("/ ") + QString::number(capacity), R::plainCount, muted},
            {capacity == 1 ? QStringLiteral("frame") : QStringLiteral("frames"), R::small, muted}};
  }
  if (mode.acceptedInputKinds.contains(CardKind::image) && capacity != 0) {
    const int images = mode.pickedImageCount(cards);
    // A capacity of -1 means no limit and is never full. The limit is checked against images alone
    // while the number shown counts everything staged: 2 images and 1 text at a capacity of 2 read
    // "3 references staged · max 2" in the warning colour.
    const bool full = capacity != -1 && images >= capacity;
    QList<StatusText> texts{
        {QString::number(staged), R::count, full ? cancelColor : light},
        {staged == 1 ? QStringLiteral("reference staged") : QStringLiteral("references staged"), R::small, muted}};
    if (full) texts.append({QStringLiteral("· max ") + QString::number(capacity), R::small, cancelColor});
    return texts;
  }
  if (mode.acceptedInputKinds.contains(CardKind::text)) {
    const int texts = pickedTextCount(mode, cards);
    return {{QString::number(texts), R::count, light},
            {texts == 1 ? QStringLiteral("text card") : QStringLiteral("text cards"), R::small, muted}};
  }
  return {{QString::number(staged) + QStringLiteral(" selected"), R::plainCount, light}};
}

void InputSelectionChip::set(const InputSelectionMode& mode, const QList<CanvasCard>& cards) {
  assertMainThread();
  const QList<StatusText> status = statusTexts(mode, cards, m_cancelColor);
  // The comparison covers role and colour as well as wording, so a count that only changes colour
  // is still rebuilt. An empty m_status means that no status was shown yet; that first one is
  // built without a fade.
  if (status == m_status && !m_status.isEmpty()) return;
  const bool changed = !m_status.isEmpty();
  m_status = status;
  rebuildStatus();
  if (changed) easeStatusIn();
}

bool InputSelectionChip::isStatusAnimating() const {
  // The animation is created by the first fade, so the pointer is null until then.
  return m_statusTransition && m_statusTransition->state() == QAbstractAnimation::Running;
}

// The new count and its colours come in over the old place with a short ease-out fade.
void InputSelectionChip::easeStatusIn() {
  // Reduced motion, a scaled duration of 0 or a hidden chip ends here: the labels are already
  // replaced, so no new fade starts and nothing else is owed.
  const int milliseconds = VornFoundation::reducesMotion() ? 0 : VornFoundation::effectsScaledMilliseconds(0.12);
  if (milliseconds <= 0 || !isVisible()) return;
  // An effect is still present when a fade is under way, and is then reused; after a finished fade
  // a new one is needed.
  auto* fade = qobject_cast<QGraphicsOpacityEffect*>(m_statusBox->graphicsEffect());
  if (!fade) {
    fade = new QGraphicsOpacityEffect(m_statusBox);
    m_statusBox->setGraphicsEffect(fade);
  }
  if (!m_statusTransition) {
    m_statusTransition = VornFoundation::makeEaseOutAnimation(this);
    m_statusTransition->setStartValue(0.0);
    m_statusTransition->setEndValue(1.0);
    connect(m_statusTransition, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
      if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_statusBox->graphicsEffect())) {
        effect->setOpacity(value.toDouble());
      }
    });
    // Clearing the effect deletes it, as the widget owns it, and lets the status be painted
    // directly again. That is why the value handler above looks the effect up each time instead of
    // capturing it.
    connect(m_statusTransition, &QVariantAnimation::finished, this, [this] { m_statusBox->setGraphicsEffect(nullptr); });
  }
  // Restarts a running fade from the beginning when changes follow quickly. The opacity goes to 0
  // before the start so that the new labels do not flash at full strength.
  m_statusTransition->stop();
  m_statusTransition->setDuration(milliseconds);
  fade->setOpacity(0);
  m_statusTransition->start();
}

void InputSelectionChip::rebuildStatus() {
  // Taken before the layout work below, which may resize the chip and so lose the old centre.
  const QRect before = geometry();
  // The stretches are items without a widget; deleting their null pointer does nothing, so they
  // need no case of their own.
  while (QLayoutItem* item = m_statusLayout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  m_statusLayout->addStretch(1);
  for (const StatusText& text : m_status) {
    QLabel* label = GenerationPanelLook::makeLabel(text.text, roleFont(text.role), text.color, m_statusBox);
    m_statusLayout->addWidget(label);
    // Made after the chip is shown, a label is hidden until shown itself.
    label->show();
  }
  m_statusLayout->addStretch(1);
  // The row that hosts the chip places it once; a wider or narrower status keeps it about the same centre. The
  // capsule's and the chip's layouts learn the new width now rather than on the next event-loop turn.
  m_statusLayout->invalidate();
  m_statusBox->updateGeometry();
  m_capsule->layout()->invalidate();
  m_capsule->updateGeometry();
  layout()->invalidate();
  layout()->activate();
  const QSize wanted = sizeHint();
  if (!parentWidget() || !isVisible() || wanted.width() == before.width()) return;
  // Only the left edge moves. A chip at x 100 and 300 wide has its centre at 249; at a new width
  // of 340 it goes to 249 - 170 = 79 and keeps its y.
  setGeometry(QRect(QPoint(before.center().x() - wanted.width() / 2, before.y()), wanted));
}

}  // namespace vorn
