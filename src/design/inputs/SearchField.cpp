/*
 * Draws a one-line search box and keeps its line edit in step with a bound query string. A
 * keystroke writes the line edit's text to the binding, while refresh() carries the binding's text
 * the other way. Both paths end in updateLook(), which recolours the text, starts the clear
 * button's fade when its target changes, and then places the children. Separate animations for
 * focus, enabled state and the clear button feed stored numbers that painting reads, so an
 * interrupted change continues from what is on screen.
 */
#include "design/inputs/SearchField.h"

#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/VornIcon.h"
#include "design/inputs/FieldChrome.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace vorn::VornFoundation {
namespace {

// Horizontal measures shared by layoutChildren() and paintEvent(). The magnifier is painted and is
// not a widget, so the line edit has to start past the 12 + 16 + 8 = 36 units reserved here.
constexpr double kSearchSideMargin = 12.0;
constexpr double kSearchSpacing = 8.0;
constexpr double kMagnifierWidth = 16.0;
constexpr double kClearSize = 18.0;

QColor mutedSearchColor() { return Palette::textTertiary(); }

// The clear button: a painted "xmark.circle.fill" in an 18-point square that never takes the focus.
class SearchClearButton final : public QAbstractButton {
 public:
  explicit SearchClearButton(QWidget* parent) : QAbstractButton(parent) {
    // Tab can reach the button, but a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    setFixedSize(static_cast<int>(kClearSize), static_cast<int>(kClearSize));
    setAccessibility(this, QStringLiteral("vorn-foundation-search-clear"), tr("Clear search"));
  }

  double opacity() const { return m_opacity; }
  void setOpacity(double opacity) {
    m_opacity = opacity;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    VornIcon(QStringLiteral("xmark.circle.fill"), 13, mutedSearchColor()).paint(painter, QRectF(rect()).center());
  }

 private:
  double m_opacity = 1.0;
};

}  // namespace

SearchField::SearchField(SearchFieldOptions options, QWidget* parent)
    : QWidget(parent),
      m_options(std::move(options)),
      m_lineEdit(new QLineEdit(this)),
      m_clearButton(new SearchClearButton(this)),
      m_focusAnimation(makeEaseOutAnimation(this)),
      m_enabledAnimation(makeEaseOutAnimation(this)),
      m_clearAnimation(makeEaseOutAnimation(this)) {
  QObject::connect(m_focusAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_focusProgress = value.toDouble();
    update();
  });
  // A parent that is already disabled disables this widget before this body runs, so the starting
  // opacity is read from the state instead of waiting for a change event.
  m_enabledOpacity = isEnabled() ? 1.0 : FieldChrome::kDisabledOpacity;
  // Each step recolours the text as well as repainting, because the line edit paints itself and
  // does not follow this widget's painter opacity.
  QObject::connect(m_enabledAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_enabledOpacity = value.toDouble();
    applyTextOpacity();
    update();
  });
  QObject::connect(m_clearAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    static_cast<SearchClearButton*>(m_clearButton)->setOpacity(value.toDouble());
  });
  // Both fades end here. After a fade-in the button stays; after a fade-out it is hidden and the
  // line edit gets back the 18 + 8 = 26 units it held. Stopping an animation midway does not emit
  // finished, so a reversed fade-out cannot hide the button.
  QObject::connect(m_clearAnimation, &QVariantAnimation::finished, this, [this] {
    if (m_clearShown) return;
    m_clearButton->hide();
    layoutChildren();
  });
  // Hidden explicitly, so that showing the field does not show the button with it. This agrees
  // with m_clearShown starting as false.
  m_clearButton->hide();
  installAccessibilityFactory();
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFocusProxy(m_lineEdit);
  m_lineEdit->setFrame(false);
  m_lineEdit->setAttribute(Qt::WA_MacShowFocusRect, false);
  m_lineEdit->setFont(VornTypography::system13Medium.font());
  m_lineEdit->installEventFilter(this);
  // textEdited reports user editing and not setText(), so text loaded by refresh() is not written
  // back to the binding.
  QObject::connect(m_lineEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
    m_options.text.set(text);
    updateLook();
  });
  // Covers changes made in code as well. A keystroke therefore runs updateLook() twice, and the
  // second run finds the clear button's target unchanged.
  QObject::connect(m_lineEdit, &QLineEdit::textChanged, this, [this](const QString&) { updateLook(); });
  // clear() does not emit textEdited, so the empty query has to be written to the binding here.
  // The focus returns to the line edit so that typing can go on.
  QObject::connect(m_clearButton, &QAbstractButton::clicked, this, [this] {
    m_lineEdit->clear();
    m_options.text.set(QString());
    m_lineEdit->setFocus(Qt::OtherFocusReason);
    updateLook();
  });
  applyOptions();
}

void SearchField::setOptions(SearchFieldOptions options) {
  m_options = std::move(options);
  applyOptions();
}

void SearchField::applyOptions() {
  m_lineEdit->setPlaceholderText(m_options.placeholder);
  setAccessibility(this,
                   accessibilityIdentifier(m_options.accessibilityIdentifier, QStringLiteral("vorn-foundation-search-"),
                                           m_options.placeholder),
                   m_options.placeholder);
  // The line edit is what a screen reader lands on: it carries the field's name too.
  m_lineEdit->setAccessibleName(m_options.placeholder);
  refresh();
}

void SearchField::refresh() {
  const QString text = m_options.text.get();
  // Setting equal text would still move the cursor to the end and drop the undo history.
  if (m_lineEdit->text() != text) m_lineEdit->setText(text);
  updateLook();
}

QString SearchField::accessibilityValue() const { return m_lineEdit->text(); }

QRectF SearchField::boxRect() const { return FieldChrome::fieldBoxRect(QRectF(rect()), kVisualHeight); }

QSize SearchField::sizeHint() const { return QSize(220, static_cast<int>(kMinimumHitHeight)); }
QSize SearchField::minimumSizeHint() const { return QSize(80, static_cast<int>(kMinimumHitHeight)); }

// Works inward from both ends of the box. In a box from 0 to 220 the line edit spans 36 to 208;
// with the clear button at 190 it ends at 182 instead.
void SearchField::layoutChildren() {
  const QRectF box = boxRect();
  const double left = box.left() + kSearchSideMargin + kMagnifierWidth + kSearchSpacing;
  double right = box.right() - kSearchSideMargin;
  // isHidden() asks about the button's own flag, so its space is kept before the window is shown
  // and throughout a fade-out.
  if (!m_clearButton->isHidden()) {
    m_clearButton->move(static_cast<int>(right - kClearSize), static_cast<int>(box.center().y() - kClearSize / 2.0));
    right -= kClearSize + kSearchSpacing;
  }
  const int editHeight = m_lineEdit->sizeHint().height();
  m_lineEdit->setGeometry(static_cast<int>(left), static_cast<int>(box.center().y() - editHeight / 2.0),
                          std::max(0, static_cast<int>(right - left)), editHeight);
}

double SearchField::clearButtonOpacity() const {
  return m_clearButton->isHidden() ? 0.0 : static_cast<SearchClearButton*>(m_clearButton)->opacity();
}

void SearchField::updateLook() {
  applyTextOpacity();
  // Must come before layoutChildren(), which reads whether the button is hidden.
  animateClearButton(!m_lineEdit->text().isEmpty());
  layoutChildren();
  update();
}

void SearchField::applyTextOpacity() {
  // The line edit sits on the painted box: no base of its own, text in the palette's colours, dimmed with the
  // rest of the field while disabled.
  const double opacity = m_enabledOpacity;
  QPalette palette = m_lineEdit->palette();
  // The disabled group is set too, so that the dimming comes from the alpha here and not from the
  // style's own greying.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Base, Qt::transparent);
    palette.setColor(group, QPalette::Window, Qt::transparent);
    palette.setColor(group, QPalette::Text, Palette::withOpacity(Palette::textPrimary(), opacity));
    palette.setColor(group, QPalette::PlaceholderText, Palette::withOpacity(mutedSearchColor(), opacity));
  }
  m_lineEdit->setPalette(palette);
  m_lineEdit->setAutoFillBackground(false);
}

void SearchField::animateClearButton(bool shown) {
  // Further keystrokes with the same target leave a running fade alone.
  if (shown == m_clearShown) return;
  m_clearShown = shown;
  auto* button = static_cast<SearchClearButton*>(m_clearButton);
  // A button caught fading out at 0.4 starts back from 0.4. A hidden one counts as 0 whatever
  // opacity it holds, which is 1 before its first fade.
  const double from = m_clearButton->isHidden() ? 0.0 : button->opacity();
  const double to = shown ? 1.0 : 0.0;
  m_clearAnimation->stop();
  // Out of sight there is nothing to watch, so a length of 0 sends the button straight to its
  // final state.
  const int ms = isVisible() ? effectsScaledMilliseconds() : 0;
  if (shown) m_clearButton->show();
  // A fading-out button takes no clicks: there is nothing left to clear.
  m_clearButton->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
  if (ms == 0) {
    button->setOpacity(to);
    m_clearButton->setVisible(shown);
    return;
  }
  button->setOpacity(from);
  m_clearAnimation->setDuration(ms);
  m_clearAnimation->setStartValue(from);
  m_clearAnimation->setEndValue(to);
  m_clearAnimation->start();
}

void SearchField::animateEnabled() {
  const double target = isEnabled() ? 1.0 : FieldChrome::kDisabledOpacity;
  m_enabledAnimation->stop();
  const int ms = isVisible() ? effectsScaledMilliseconds() : 0;
  // Also ends the change when the drawn opacity is already at the target, as after a quick disable
  // and enable.
  if (ms == 0 || qFuzzyCompare(m_enabledOpacity, target)) {
    m_enabledOpacity = target;
    applyTextOpacity();
    update();
    return;
  }
  m_enabledAnimation->setDuration(ms);
  m_enabledAnimation->setStartValue(m_enabledOpacity);
  m_enabledAnimation->setEndValue(target);
  m_enabledAnimation->start();
}

void SearchField::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(m_enabledOpacity);
  const QRectF box = boxRect();
  FieldChrome::paintFill(painter, box, FieldFill::searchOrNumeric);
  // The icon changes colour at once with the focus, while the border below eases with
  // m_focusProgress.
  const bool focused = m_lineEdit->hasFocus();
  const QColor magnifier = focused ? Palette::accent() : mutedSearchColor();
  VornIcon(QStringLiteral("magnifyingglass"), 12, magnifier)
      .paint(painter, QPointF(box.left() + kSearchSideMargin + kMagnifierWidth / 2.0, box.center().y()));
  FieldChrome::paintBorder(painter, box,
                           FieldChrome::mixColors(FieldChrome::borderColor(FieldState::idle),
                                                  FieldChrome::borderColor(FieldState::focused), m_focusProgress));
}

void SearchField::animateFocus(bool focused) {
  // The border's change has a fixed length, whatever the effects intensity.
  m_focusAnimation->stop();
  const double target = focused ? 1.0 : 0.0;
  // A hidden field jumps to the end state, so it does not play an old focus change when it
  // appears.
  if (!isVisible()) {
    m_focusProgress = target;
    update();
    return;
  }
  m_focusAnimation->setDuration(static_cast<int>(FieldChrome::kBorderAnimationSeconds * 1000));
  m_focusAnimation->setStartValue(m_focusProgress);
  m_focusAnimation->setEndValue(target);
  m_focusAnimation->start();
}

void SearchField::mousePressEvent(QMouseEvent* event) {
  // A press anywhere in the hit area (taller than the drawn box) focuses the text.
  m_lineEdit->setFocus(Qt::MouseFocusReason);
  event->accept();
}

void SearchField::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutChildren();
}

void SearchField::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // EnabledChange also arrives when an ancestor is enabled or disabled.
  if (event->type() == QEvent::EnabledChange) animateEnabled();
}

bool SearchField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_lineEdit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
    animateFocus(event->type() == QEvent::FocusIn);
  // The base class returns false, so the line edit still handles its own focus events.
  return QWidget::eventFilter(watched, event);
}

}  // namespace vorn::VornFoundation
