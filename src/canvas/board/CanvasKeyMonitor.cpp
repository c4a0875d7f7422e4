/*
 * Decides what a key press does on the canvas and runs the confirmation for larger deletions. The
 * monitor filters the application's events, keeps the presses of its own window, gathers facts
 * about the editor and maps them to an outcome; keys not claimed that way go to the hotkey
 * registry. When a deletion needs asking, it puts a dialog over the host, and that dialog installs
 * an application filter of its own while shown. The monitor owns the dialog's lifetime, and the
 * dialog reports back through two callbacks.
 */
#include "canvas/board/CanvasKeyMonitor.h"

#include "design/controls/ActionButton.h"
#include "design/interaction/WindowInteractionCoordinator.h"
#include "design/keyboard/HotkeyRegistry.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/CanvasInteractionStore.h"
#include "editor/CanvasState.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "platform/MainThread.h"
#include "platform/PlatformText.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

namespace vorn {

namespace CanvasDeleteKey {

// The order of the tests is the priority. With the canvas active and nothing being edited, 3
// selected cards are deleted at once and 4 ask first; if a text field has the focus, the same 4
// cards are left alone and the key goes to the registry. Selected cards win over a selected arrow,
// and an arrow over a board.
Outcome outcome(const Facts& facts) {
  if (!facts.canvasSectionActive) return Outcome::toRegistry;
  if (facts.editingCardInline || facts.fullscreenPreview) return Outcome::passOn;
  if (facts.textInputFocused || facts.timelineClipsSelected) return Outcome::toRegistry;
  if (facts.selectedCards > 0) {
    return facts.selectedCards < kConfirmationCount ? Outcome::deleteCards : Outcome::confirmDeletion;
  }
  if (facts.arrowSelected) return Outcome::deleteArrow;
  if (facts.boardSelected) return Outcome::deleteBoard;
  return Outcome::toRegistry;
}

bool isDeleteKey(const QKeyEvent& event) { return event.key() == Qt::Key_Backspace || event.key() == Qt::Key_Delete; }

// Null gives false, because qobject_cast passes null through. Read-only line and text edits do not
// count, while a spin box counts whether or not it is read-only.
bool isTextInput(const QWidget* widget) {
  if (const auto* line = qobject_cast<const QLineEdit*>(widget)) return !line->isReadOnly();
  if (const auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return !plain->isReadOnly();
  return qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

}  // namespace CanvasDeleteKey

namespace {

// The window a key press belongs to: the receiver's when it is a widget, else the focus widget's.
const QWidget* keyWindow(QObject* receiver) {
  if (const auto* widget = qobject_cast<const QWidget*>(receiver)) return widget->window();
  if (const QWidget* focus = QApplication::focusWidget()) return focus->window();
  return nullptr;
}

class DeleteDialogCard final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The quarter-unit inset is half the pen width, so the border is not cut at the widget's edge.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 16, 16);
    painter.fillPath(shape, Palette::surface());
    painter.setPen(QPen(Palette::borderSoft(), 0.5));
    painter.drawPath(shape);
  }
};

}  // namespace

// Both callbacks are called without a check, so neither may be empty. The count only feeds the
// title.
CanvasDeleteConfirmationDialog::CanvasDeleteConfirmationDialog(int count, std::function<void()> onCancel,
                                                               std::function<void()> onDelete, QWidget* host)
    : QWidget(host), m_onCancel(std::move(onCancel)), m_onDelete(std::move(onDelete)) {
  setObjectName(QStringLiteral("canvas-delete-confirmation"));
  if (host) setGeometry(host->rect());
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(16, 16, 16, 16);
  m_card = new DeleteDialogCard(this);
  m_card->setMaximumWidth(400);
  outer->addWidget(m_card, 0, Qt::AlignCenter);

  auto* stack = new QVBoxLayout(m_card);
  stack->setContentsMargins(12, 12, 12, 12);
  stack->setSpacing(12);
  auto* titleLabel = new QLabel(title(count), m_card);
  titleLabel->setObjectName(QStringLiteral("canvas-delete-confirmation-title"));
  titleLabel->setFont(VornTypography::headline.font());
  QPalette titlePalette = titleLabel->palette();
  titlePalette.setColor(QPalette::WindowText, Palette::textPrimary());
  titleLabel->setPalette(titlePalette);
  auto* note = new QLabel(
      tr("This can be undone with %1.").arg(PlatformText::shortcut(Qt::ControlModifier | Qt::Key_Z)), m_card);
  note->setObjectName(QStringLiteral("canvas-delete-confirmation-note"));
  note->setFont(VornTypography::body.font());
  QPalette notePalette = note->palette();
  notePalette.setColor(QPalette::WindowText, Palette::textSecondary());
  note->setPalette(notePalette);
  stack->addWidget(titleLabel);
  stack->addWidget(note);

  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 4, 0, 0);
  row->setSpacing(8);
  VornFoundation::ActionButtonOptions cancel;
  cancel.title = tr("Cancel");
  cancel.role = VornFoundation::ActionButtonRole::secondary;
  cancel.size = VornFoundation::ActionButtonSize::compact;
  cancel.action = [this] { m_onCancel(); };
  VornFoundation::ActionButtonOptions remove;
  remove.title = tr("Delete");
  remove.role = VornFoundation::ActionButtonRole::destructive;
  remove.size = VornFoundation::ActionButtonSize::compact;
  remove.action = [this] { m_onDelete(); };
  auto* cancelButton = new VornFoundation::ActionButton(cancel, m_card);
  cancelButton->setObjectName(QStringLiteral("canvas-delete-confirmation-cancel"));
  auto* deleteButton = new VornFoundation::ActionButton(remove, m_card);
  deleteButton->setObjectName(QStringLiteral("canvas-delete-confirmation-delete"));
  row->addWidget(cancelButton);
  row->addStretch(1);
  row->addWidget(deleteButton);
  stack->addLayout(row);
}

// Covers destruction while the dialog is still shown: once the QWidget destructor runs, this
// class's hideEvent can no longer be reached.
CanvasDeleteConfirmationDialog::~CanvasDeleteConfirmationDialog() {
  if (m_watchingKeys) qApp->removeEventFilter(this);
}

QString CanvasDeleteConfirmationDialog::title(int count) {
  if (count == 1) return QStringLiteral("Delete 1 card?");
  return QStringLiteral("Delete ") + QString::number(count) + QStringLiteral(" cards?");
}

bool CanvasDeleteConfirmationDialog::eventFilter(QObject* watched, QEvent* event) {
  // The filter sits on the application and sees other windows' events too, so presses outside this
  // dialog's window are passed on.
  if (event->type() != QEvent::KeyPress || keyWindow(watched) != window()) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // The callback may hide the dialog and schedule its deletion, which removes this filter
      // while it is running. deleteLater keeps the object alive until the handler has returned.
      m_onDelete();
      return true;
    case Qt::Key_Escape:
      m_onCancel();
      return true;
    default:
      return false;
  }
}

void CanvasDeleteConfirmationDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Palette::withOpacity(Palette::backgroundDeep(), 0.55));
}

// Clicks beside the card neither dismiss the dialog nor reach the canvas.
void CanvasDeleteConfirmationDialog::mousePressEvent(QMouseEvent* event) { event->accept(); }

void CanvasDeleteConfirmationDialog::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void CanvasDeleteConfirmationDialog::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Filters installed last run first, so while the dialog is shown it sees Return and Escape
  // before the monitor does. The flag pairs each installation with one removal.
  if (!m_watchingKeys) qApp->installEventFilter(this);
  m_watchingKeys = true;
}

void CanvasDeleteConfirmationDialog::hideEvent(QHideEvent* event) {
  if (m_watchingKeys) qApp->removeEventFilter(this);
  m_watchingKeys = false;
  QWidget::hideEvent(event);
}

CanvasKeyMonitor::CanvasKeyMonitor(EditorState& editor, VornFoundation::HotkeyRegistry& registry, QWidget* host)
    : m_editor(editor), m_registry(registry), m_host(host) {
  assertMainThread();
  qApp->installEventFilter(this);
}

// The dialog is a child of the host and its callbacks capture this monitor, so it must not outlive
// the monitor. The QPointer is null if the host has already destroyed it.
CanvasKeyMonitor::~CanvasKeyMonitor() {
  qApp->removeEventFilter(this);
  if (m_dialog) delete m_dialog.data();
}

CanvasDeleteKey::Facts CanvasKeyMonitor::currentFacts() const {
  CanvasState& canvas = m_editor.canvasState();
  CanvasDeleteKey::Facts facts;
  facts.canvasSectionActive = m_editor.activeSection() == EditorSection::canvas;
  // The interaction store is fetched only after hasInteractionStore() confirms there is one.
  facts.editingCardInline = canvas.hasInteractionStore() && canvas.interactionStore().editingCardID().has_value();
  facts.fullscreenPreview = m_editor.fullscreenPreviewCardID().has_value();
  facts.textInputFocused = CanvasDeleteKey::isTextInput(QApplication::focusWidget());
  facts.timelineClipsSelected = !m_editor.timelineState().selectedClipIDs().isEmpty();
  facts.selectedCards = static_cast<int>(canvas.selectedCardIDs().size());
  facts.arrowSelected = canvas.selectedPlanningArrowID().has_value();
  facts.boardSelected = canvas.selectedRegionBoardID().has_value();
  return facts;
}

bool CanvasKeyMonitor::handleKeyPress(QKeyEvent& event) {
  assertMainThread();
  if (CanvasDeleteKey::isDeleteKey(event)) {
    CanvasState& canvas = m_editor.canvasState();
    // The deletions ask the will-mutate hook first; a refusal still consumes the key.
    switch (CanvasDeleteKey::outcome(currentFacts())) {
      case CanvasDeleteKey::Outcome::passOn:
        // Returns without asking the registry, so the press continues to the focused widget.
        return false;
      case CanvasDeleteKey::Outcome::toRegistry:
        // Leaves the switch for the registry call below, the same path that keys other than Delete
        // and Backspace take.
        break;
      case CanvasDeleteKey::Outcome::deleteCards:
        canvas.deleteSelectedCards();
        return true;
      case CanvasDeleteKey::Outcome::confirmDeletion:
        showConfirmation();
        return true;
      case CanvasDeleteKey::Outcome::deleteArrow:
        canvas.deleteSelectedPlanningArrow();
        return true;
      case CanvasDeleteKey::Outcome::deleteBoard:
        canvas.deleteSelectedRegionBoard();
        return true;
    }
  }
  return m_registry.handle(event);
}

bool CanvasKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  // A press reaches its QWindow before the widgets; the widgets' turn is the one acted on.
  const QWidget* window = keyWindow(watched);
  if (!window || !VornFoundation::WindowInteractionCoordinator::registered(window)) return false;
  // Each editor window runs a monitor of its own: a key of another window belongs to that window's editor.
  if (m_host && m_host->window() != window) return false;
  // With the dialog open, keys it does not use pass through here as well, so no hotkey runs from
  // this filter behind the question.
  if (m_dialog && m_dialog->isVisible()) return false;
  return handleKeyPress(*static_cast<QKeyEvent*>(event));
}

void CanvasKeyMonitor::showConfirmation() {
  // An open dialog is kept, so a second request does not stack another on top of it.
  if (m_dialog || !m_host) return;
  const int count = static_cast<int>(m_editor.canvasState().selectedCardIDs().size());
  m_dialog = new CanvasDeleteConfirmationDialog(
      count, [this] { closeConfirmation(); },
      [this] {
        // The dialog is closed before the cards go. The deletion uses the selection at the moment
        // of confirming, while the title's count dates from the opening.
        closeConfirmation();
        m_editor.canvasState().deleteSelectedCards();
      },
      m_host);
  m_dialog->raise();
  m_dialog->show();
}

void CanvasKeyMonitor::closeConfirmation() {
  if (!m_dialog) return;
  // Hiding removes the dialog's key filter at once through hideEvent. The deletion is deferred
  // because this runs inside a callback stored in the dialog, and clearing the pointer lets the
  // next request open a new one.
  m_dialog->hide();
  m_dialog->deleteLater();
  m_dialog = nullptr;
}

}  // namespace vorn
