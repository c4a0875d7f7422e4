#include "design/inputs/MultilineEditor.h"

#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/EasedValue.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/UnbrokenRunWrapping.h"
#include "design/interaction/FocusReleaseObserver.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QAbstractTextDocumentLayout>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>
#include <cmath>

namespace vorn::VornFoundation {
namespace {

constexpr double kEditorSideMargin = 12.0;
constexpr double kEditorVerticalMargin = 8.0;
constexpr double kPlaceholderSideMargin = 17.0;
constexpr double kPlaceholderVerticalMargin = 10.0;
constexpr double kGlowRadius = 10.5;
constexpr double kGlowWidth = 2.5;
using UnbrokenRunWrapping::hasLongUnbrokenRun;
using UnbrokenRunWrapping::wrapModeFor;

// Chooses the wrapping for pasted or dropped text before it is inserted, since the insertion lays the
// paragraph out at once.
class WrapChoosingTextEdit : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;

 protected:
  void insertFromMimeData(const QMimeData* source) override {
    if (source && source->hasText() && hasLongUnbrokenRun(source->text())) {
      setWordWrapMode(QTextOption::WrapAnywhere);
    }
    QPlainTextEdit::insertFromMimeData(source);
  }
};

}  // namespace

MultilineEditor::MultilineEditor(MultilineEditorOptions options, QWidget* parent)
    : QWidget(parent),
      m_options(std::move(options)),
      m_editor(new WrapChoosingTextEdit(this)),
      m_observer(nullptr),
      m_border(new EasedValue(this, FieldChrome::borderColor(FieldState::idle))),
      m_glow(new EasedValue(this, 0.0)),
      m_enabledOpacity(new EasedValue(this, 1.0)) {
  installAccessibilityFactory();
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFocusProxy(m_editor);
  m_editor->setFrameShape(QFrame::NoFrame);
  m_editor->setAttribute(Qt::WA_MacShowFocusRect, false);
  m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_editor->setFont(VornTypography::system13Medium.font());
  m_editor->document()->setDocumentMargin(0);
  m_editor->viewport()->setAutoFillBackground(false);
  QPalette palette = m_editor->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Base, Qt::transparent);
    palette.setColor(group, QPalette::Window, Qt::transparent);
    palette.setColor(group, QPalette::Text, Palette::textPrimary());
  }
  m_editor->setPalette(palette);
  // Tab and Shift+Tab move on to the next control, as in every field of a form; the text takes no tab characters.
  m_editor->setTabChangesFocus(true);
  m_editor->installEventFilter(this);
  // The observer's area is this widget, so a press on the padding around the text keeps the focus.
  m_observer = new FocusReleaseObserver(this, [this] { releaseFocus(m_observer->releasedByKey()); });
  QObject::connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
    const QString text = m_editor->toPlainText();
    if (text != m_options.text.get()) m_options.text.set(text);
    followWrapMode(text);
    updateHeight();
    update();
  });
  QObject::connect(m_editor->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                   [this](const QSizeF&) { updateHeight(); });
  setAccessibility(this,
                   accessibilityIdentifier(m_options.accessibilityIdentifier,
                                           QStringLiteral("vorn-foundation-multiline-"), m_options.placeholder),
                   m_options.placeholder);
  // The text edit is what a screen reader lands on: it carries the field's name too.
  m_editor->setAccessibleName(m_options.placeholder);
  refresh();
  updateHeight();
}

void MultilineEditor::refresh() {
  const QString text = m_options.text.get();
  if (m_editor->toPlainText() != text) {
    followWrapMode(text);
    m_editor->setPlainText(text);
  }
  update();
}

void MultilineEditor::followWrapMode(const QString& text) {
  const QTextOption::WrapMode mode = wrapModeFor(text);
  if (m_editor->wordWrapMode() != mode) m_editor->setWordWrapMode(mode);
}

bool MultilineEditor::isPlaceholderShown() const { return m_editor->document()->isEmpty(); }
QString MultilineEditor::accessibilityValue() const { return m_editor->toPlainText(); }

FieldState MultilineEditor::fieldState() const {
  if (m_focused) return FieldState::focused;
  if (m_hovered && isEnabled()) return FieldState::hovered;
  return FieldState::idle;
}

QRectF MultilineEditor::boxRect() const {
  return QRectF(rect()).adjusted(kGlowOutset, kGlowOutset, -kGlowOutset, -kGlowOutset);
}

int MultilineEditor::boxHeight() const {
  const double content = m_editor->document()->size().height() * QFontMetricsF(m_editor->font()).lineSpacing();
  // QPlainTextEdit's document size counts lines; turn it into points and add the margins.
  const double wanted = content + 2 * kEditorVerticalMargin;
  return static_cast<int>(
      std::ceil(std::clamp(wanted, m_options.minHeight, std::max(m_options.minHeight, m_options.maxHeight))));
}

void MultilineEditor::updateHeight() {
  const int height = boxHeight() + static_cast<int>(2 * kGlowOutset);
  if (this->height() != height || minimumHeight() != height) setFixedHeight(height);
}

QSize MultilineEditor::sizeHint() const { return QSize(280, boxHeight() + static_cast<int>(2 * kGlowOutset)); }
QSize MultilineEditor::minimumSizeHint() const { return QSize(80, boxHeight() + static_cast<int>(2 * kGlowOutset)); }

void MultilineEditor::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const QRectF box = boxRect();
  m_editor->setGeometry(QRectF(box.left() + kEditorSideMargin, box.top() + kEditorVerticalMargin,
                               std::max(0.0, box.width() - 2 * kEditorSideMargin),
                               std::max(0.0, box.height() - 2 * kEditorVerticalMargin))
                            .toRect());
}

void MultilineEditor::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(drawnOpacity());
  const QRectF box = boxRect();
  FieldChrome::paintFill(painter, box,
                         m_options.backgroundTone == MultilineEditorTone::standard ? FieldFill::editorStandard
                                                                                   : FieldFill::editorRecessed);
  if (isPlaceholderShown()) {
    painter.setFont(VornTypography::system13Medium.font());
    painter.setPen(Palette::textTertiary());
    painter.drawText(box.adjusted(kPlaceholderSideMargin, kPlaceholderVerticalMargin, -kPlaceholderSideMargin,
                                  -kPlaceholderVerticalMargin),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_options.placeholder);
  }
  FieldChrome::paintBorder(painter, box, drawnBorderColor());
  if (drawnGlow() > 0) {
    // The glow lies 2.5 points outside the box, stroked inside its own edge.
    const QRectF glow = box.adjusted(-kGlowOutset, -kGlowOutset, kGlowOutset, kGlowOutset);
    QPainterPath path;
    path.addRoundedRect(glow.adjusted(kGlowWidth / 2, kGlowWidth / 2, -kGlowWidth / 2, -kGlowWidth / 2),
                        kGlowRadius - kGlowWidth / 2, kGlowRadius - kGlowWidth / 2);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Palette::withOpacity(Palette::accent(), 0.18 * drawnGlow()), kGlowWidth));
    painter.drawPath(path);
  }
}

// A new field state eases in over the chrome's fixed border time, whatever the effects intensity.
void MultilineEditor::followState() {
  const int ms = static_cast<int>(FieldChrome::kBorderAnimationSeconds * 1000);
  m_border->animateTo(FieldChrome::borderColor(fieldState()), ms);
  m_glow->animateTo(m_focused ? 1.0 : 0.0, ms);
}

QColor MultilineEditor::drawnBorderColor() const { return m_border->value().value<QColor>(); }
double MultilineEditor::drawnGlow() const { return m_glow->number(); }
double MultilineEditor::drawnOpacity() const { return m_enabledOpacity->number(); }

void MultilineEditor::setFocused(bool focused) {
  if (m_focused == focused) return;
  m_focused = focused;
  m_observer->setActive(focused);
  followState();
  if (m_options.onFocusChange) m_options.onFocusChange(focused);
}

void MultilineEditor::mousePressEvent(QMouseEvent* event) {
  if (boxRect().contains(event->position())) m_editor->setFocus(Qt::MouseFocusReason);
  event->accept();
}

void MultilineEditor::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  m_hovered = true;
  followState();
}

void MultilineEditor::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  m_hovered = false;
  followState();
}

void MultilineEditor::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) {
    m_enabledOpacity->animateTo(isEnabled() ? 1.0 : FieldChrome::kDisabledOpacity, effectsScaledMilliseconds());
    followState();
  }
}

void MultilineEditor::releaseFocus(bool byKey) {
  // A copy: what the caller does next may take the editor away.
  const std::function<void()> after = byKey && m_editor->hasFocus() ? m_options.onKeyboardRelease : nullptr;
  if (!after) {
    if (m_editor->hasFocus()) m_editor->clearFocus();
    setFocused(false);
    return;
  }
  // The editing ends now; the keyboard stays until the caller hands it on, in one move: Qt tells a cleared focus as
  // the editor's own, so clearing it first had a screen reader hear the field once more as it was left.
  setFocused(false);
  QPointer<MultilineEditor> self(this);
  after();
  if (!self) return;
  // Behind what the caller queued: the keyboard nobody took leaves the editor all the same.
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (self && !self->m_focused && self->m_editor->hasFocus()) self->m_editor->clearFocus();
      },
      Qt::QueuedConnection);
}

bool MultilineEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_editor) {
    if (event->type() == QEvent::FocusIn) {
      setFocused(true);
    } else if (event->type() == QEvent::FocusOut) {
      setFocused(false);
    } else if (event->type() == QEvent::KeyPress) {
      // Ctrl+Return ends the editing from the keyboard, as Escape or a click elsewhere does; Return alone is a
      // new line.
      const auto* key = static_cast<QKeyEvent*>(event);
      if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
          (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
        releaseFocus(true);
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vorn::VornFoundation
