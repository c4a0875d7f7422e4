/*
 * Turns the registry's visible work items into a painted ring and an optional list. Registry
 * changes and the reveal timer both lead to refresh, which compares the visible items with the
 * last ones, updates the model, refills an open list and hands a changed model to applyModel; then
 * scheduleReveal arms the timer again. Painting uses the animated m_shownFraction, while
 * ringOptions reports the model's target. The list is a child of the window, not of the ring, so
 * the view itself opens, places and closes it.
 */
#include "editor/support/WorkIndicatorView.h"

#include "design/foundation/ControlConventions.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/surfaces/MeterBar.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "platform/MainThread.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vorn {

using VornFoundation::Surface::ActivityRing;
using VornFoundation::Surface::ActivityRingOptions;

namespace {

constexpr VornTypography::Role kWorkLabelRole = VornTypography::system11Medium;
constexpr VornTypography::Role kWorkPercentRole{
    VornTypography::Family::system,      10,    VornTypography::Weight::regular,
    VornTypography::TextStyle::caption2, false, true};

QWidget* makeWorkRow(const WorkActivityRegistry::Item& item, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("timeline-work-indicator-row"));
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(1);
  auto* line = new QHBoxLayout;
  line->setSpacing(8);
  auto* label = new QLabel(item.label, row);
  label->setObjectName(QStringLiteral("label"));
  label->setFont(kWorkLabelRole.font());
  // Labels come from the work items, so markup in them is shown as plain characters.
  label->setTextFormat(Qt::PlainText);
  QPalette labelPalette = label->palette();
  labelPalette.setColor(QPalette::WindowText, Palette::textPrimary());
  label->setPalette(labelPalette);
  const QString percentage = WorkIndicatorModel::percentageText(item.fraction);
  auto* percent = new QLabel(percentage, row);
  percent->setObjectName(QStringLiteral("percentage"));
  percent->setFont(kWorkPercentRole.font());
  QPalette percentPalette = percent->palette();
  percentPalette.setColor(QPalette::WindowText, Palette::textSecondary());
  percent->setPalette(percentPalette);
  line->addWidget(label, 0);
  line->addStretch(1);
  line->addSpacing(8);
  line->addWidget(percent, 0);
  column->addLayout(line);
  column->addWidget(
      new VornFoundation::Surface::MeterBar({item.fraction.value_or(0), !item.fraction.has_value(), 3}, row));
  row->setAccessibleName(item.label + QStringLiteral(", ") + percentage);
  return row;
}

}  // namespace

WorkIndicatorView::WorkIndicatorView(WorkActivityRegistry* registry, QWidget* parent)
    : QWidget(parent),
      m_registry(registry),
      m_revealTimer(new QTimer(this)),
      m_fractionAnimation(VornFoundation::makeEaseOutAnimation(this)),
      m_spin(new VornFoundation::RingSpin(this)) {
  assertMainThread();
  VornFoundation::installAccessibilityFactory();
  VornFoundation::setAccessibility(this, QStringLiteral("timeline-work-indicator"), tr("Activity"));
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(sizeHint());
  m_revealTimer->setSingleShot(true);
  // A precise timer does not fire early; a coarse one may, and the item would then still be too
  // young to show.
  m_revealTimer->setTimerType(Qt::PreciseTimer);
  connect(m_revealTimer, &QTimer::timeout, this, &WorkIndicatorView::revealDueWork);
  connect(m_fractionAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_shownFraction = value.toDouble();
    update();
  });
  if (m_registry) {
    connect(m_registry, &WorkActivityRegistry::itemsChanged, this, &WorkIndicatorView::registryChanged);
  }
  refresh();
  // refresh returns early when nothing is visible, so the idle state's mouse handling and tool tip
  // have to be applied here.
  applyModel(false);
  scheduleReveal();
}

WorkIndicatorView::~WorkIndicatorView() {
  // The list belongs to the window and would outlive the ring. If the window has already deleted
  // it, the QPointer is null.
  if (m_list) delete m_list;
}

QSize WorkIndicatorView::sizeHint() const { return QSize(14, 28); }

void WorkIndicatorView::registryChanged() {
  assertMainThread();
  refresh();
  // Every change of the items restarts the sleep: an item that arrived may come of age first.
  scheduleReveal();
}

void WorkIndicatorView::revealDueWork() {
  assertMainThread();
  refresh();
  scheduleReveal();
}

void WorkIndicatorView::scheduleReveal() {
  m_revealTimer->stop();
  // The QPointer turns null when the registry is destroyed, and the timer then stays stopped.
  if (!m_registry) return;
  const WorkActivityRegistry::Instant now = m_registry->now();
  const std::optional<WorkActivityRegistry::Instant> next = m_registry->nextRevealInstant(now);
  if (!next) return;
  // Rounded up, so the timer never wakes before the item is old enough.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now);
  // An instant that has already passed gives a negative wait; it becomes 0, so the timer fires as
  // soon as the event loop runs.
  m_revealTimer->start(static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0)));
}

void WorkIndicatorView::refresh() {
  QList<WorkActivityRegistry::Item> visible;
  if (m_registry) visible = m_registry->visibleItems(m_registry->now());
  if (visible == m_visible) return;
  m_visible = visible;
  // Copied first, because update changes the model in place and the comparison below needs the old
  // state.
  const WorkIndicatorModel before = m_model;
  m_model.update(m_visible);
  // Comes before the refill: closing clears m_list, so an open list is never refilled with no
  // rows.
  if (m_visible.isEmpty()) setShowingList(false);
  if (m_list) {
    m_list->setItems(m_visible);
    placeList();
  }
  if (!(before == m_model)) {
    applyModel(true);
    Q_EMIT modelChanged();
  }
  // Sent even when the model is unchanged, since a label, or the fraction of an item other than
  // the reported one, can change without altering it.
  Q_EMIT accessibilityChanged();
}

void WorkIndicatorView::applyModel(bool animated) {
  const bool idle = m_model.mode.kind == WorkIndicatorModel::Mode::Kind::idle;
  // While idle, the ring lets mouse events through to what lies beneath it.
  setAttribute(Qt::WA_TransparentForMouseEvents, idle);
  setToolTip(helpText().value_or(QString()));
  // A hidden ring does not spin; showEvent starts the spin once it appears.
  m_spin->setSpinning(m_model.mode.kind == WorkIndicatorModel::Mode::Kind::indeterminate && isVisible());
  const double target = m_model.mode.kind == WorkIndicatorModel::Mode::Kind::determinate ? m_model.mode.fraction : 0;
  // Stopped before the jump below, or a running animation's next step would overwrite
  // m_shownFraction.
  m_fractionAnimation->stop();
  const int milliseconds = VornFoundation::effectsScaledMilliseconds(VornFoundation::kStateAnimationSeconds);
  if (!animated || milliseconds <= 0 || !isVisible()) {
    m_shownFraction = target;
  } else {
    // Starts from what is on screen, not from the old target: if a run from 0.2 to 0.6 has reached
    // 0.35 when 0.8 arrives, the ring goes on from 0.35 without a jump.
    m_fractionAnimation->setStartValue(m_shownFraction);
    m_fractionAnimation->setEndValue(target);
    m_fractionAnimation->setDuration(milliseconds);
    m_fractionAnimation->start();
  }
  update();
}

ActivityRingOptions WorkIndicatorView::ringOptions() const {
  ActivityRingOptions options;
  options.diameter = kRingDiameter;
  options.lineWidth = kRingLineWidth;
  switch (m_model.mode.kind) {
    case WorkIndicatorModel::Mode::Kind::idle:
      break;
    case WorkIndicatorModel::Mode::Kind::indeterminate:
      options.indeterminate = true;
      options.showsPip = m_model.mode.additional > 0;
      break;
    case WorkIndicatorModel::Mode::Kind::determinate:
      options.value = m_model.mode.fraction;
      options.showsPip = m_model.mode.additional > 0;
      break;
  }
  return options;
}

std::optional<QString> WorkIndicatorView::helpText() const {
  if (!m_registry) return std::nullopt;
  // The mode is the one from the last refresh, while the items are read from the registry at this
  // moment.
  return WorkIndicatorModel::helpText(m_model.mode, m_registry->visibleItems(m_registry->now()));
}

QString WorkIndicatorView::accessibilityValue() const { return helpText().value_or(QStringLiteral("Idle")); }

void WorkIndicatorView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const bool idle = m_model.mode.kind == WorkIndicatorModel::Mode::Kind::idle;
  if (idle) painter.setOpacity(kIdleOpacity);
  ActivityRingOptions options = ringOptions();
  // Replaces the model's target with the animated value, so the arc moves smoothly towards it.
  options.value = m_shownFraction;
  // At the fixed size of 14 by 28 the ring spans the full width and starts 7 down, which centres
  // it.
  const QRectF frame((width() - kRingDiameter) / 2, (height() - kRingDiameter) / 2, kRingDiameter, kRingDiameter);
  ActivityRing::paintRing(painter, frame, options, m_spin->turns(), Palette::withOpacity(Palette::textTertiary(), 0.35),
                          Palette::textSecondary(), Palette::panel());
}

void WorkIndicatorView::mousePressEvent(QMouseEvent* event) {
  // Pressing another button clears the flag, so a click needs the left button for both press and
  // release.
  m_pressed = event->button() == Qt::LeftButton;
  event->accept();
}

void WorkIndicatorView::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing outside the ring cancels the click.
  const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  m_pressed = false;
  event->accept();
  if (click && m_model.mode.kind != WorkIndicatorModel::Mode::Kind::idle) setShowingList(!m_isShowingList);
}

void WorkIndicatorView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  m_spin->setSpinning(m_model.mode.kind == WorkIndicatorModel::Mode::Kind::indeterminate);
}

void WorkIndicatorView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  m_spin->setSpinning(false);
  // The list is the window's child and would stay on screen after the ring is hidden.
  setShowingList(false);
}

void WorkIndicatorView::setShowingList(bool showing) {
  if (showing == m_isShowingList) return;
  m_isShowingList = showing;
  if (!showing) {
    // Deletion waits for the event loop, but the pointer is cleared at once, so list() reports
    // none straight away and reopening makes a new list.
    if (m_list) m_list->deleteLater();
    m_list = nullptr;
    return;
  }
  m_list = new WorkIndicatorList(window());
  // Filled before it is placed, because placeList measures the list by its rows.
  m_list->setItems(m_visible);
  placeList();
  m_list->show();
  m_list->raise();
}

void WorkIndicatorView::placeList() {
  if (!m_list) return;
  m_list->adjustSize();
  QWidget* host = m_list->parentWidget();
  // The list's top trailing corner sits under the ring's top trailing corner, kListOffset lower.
  const QPoint anchor = mapTo(host, QPoint(width(), kListOffset));
  QPoint topLeft(anchor.x() - m_list->width(), anchor.y());
  // With the anchor at 200 and a list 232 wide, the left edge would be -32 and moves to 0. In a
  // host narrower than the list the upper bound would turn negative; the inner max keeps it at 0,
  // as std::clamp needs a lower bound no greater than the upper.
  topLeft.setX(std::clamp(topLeft.x(), 0, std::max(0, host->width() - m_list->width())));
  m_list->move(topLeft);
}

WorkIndicatorList::WorkIndicatorList(QWidget* parent) : QWidget(parent), m_rows(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("timeline-work-indicator-list"));
  setAttribute(Qt::WA_StyledBackground, false);
  m_rows->setContentsMargins(12, 8, 12, 8);
  m_rows->setSpacing(8);
  setFixedWidth(WorkIndicatorView::kListWidth);
}

void WorkIndicatorList::setItems(const QList<WorkActivityRegistry::Item>& items) {
  m_items = items;
  // takeAt hands over the layout item but does not delete its widget, so both are deleted here,
  // the widget first because it is reached through the item.
  while (QLayoutItem* item = m_rows->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const WorkActivityRegistry::Item& item : items) m_rows->addWidget(makeWorkRow(item, this));
  adjustSize();
}

QStringList WorkIndicatorList::percentageTexts() const {
  QStringList texts;
  for (const WorkActivityRegistry::Item& item : m_items)
    texts.append(WorkIndicatorModel::percentageText(item.fraction));
  return texts;
}

void WorkIndicatorList::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset centres the one-pixel outline on the edge pixels, so it is not cut off at
  // the widget's border.
  const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(Palette::withOpacity(Palette::border(), 0.8), 1));
  painter.setBrush(Palette::surfaceRaised());
  painter.drawRoundedRect(card, 10, 10);
}

}  // namespace vorn
