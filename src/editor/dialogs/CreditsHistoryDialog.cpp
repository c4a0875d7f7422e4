/*
 * Hosts a credits history view, made by the caller's factory, in the editor's modal frame with a
 * close button laid over it. present() turns down services without a factory; the constructor
 * builds the button and the view and hands both to the frame as one surface. The button, Escape
 * and a backdrop click end in requestClose(), which only runs the caller's onClose, so removing
 * the dialog is up to the caller.
 */
#include "editor/dialogs/CreditsHistoryDialog.h"

#include "design/controls/IconButton.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QResizeEvent>

namespace vorn {

namespace {

// The credits surface: the history view from its top left over all of it, the close button 20 points from the
// top and 24 from the trailing edge.
class CreditsDialogSurface final : public QWidget {
 public:
  CreditsDialogSurface(QWidget* history, QWidget* close) : m_history(history), m_close(close) {
    if (m_history) m_history->setParent(this);
    m_close->setParent(this);
    // The history view covers the whole surface, so the button must lie above it to be seen and
    // clicked.
    m_close->raise();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (m_history) m_history->setGeometry(rect());
    const QSize button = m_close->sizeHint();
    // A button 28 wide on a surface 920 wide starts at x = 920 − 24 − 28 = 868.
    m_close->setGeometry(width() - 24 - button.width(), 20, button.width(), button.height());
  }

 private:
  QWidget* m_history;
  QWidget* m_close;
};

}  // namespace

CreditsHistoryDialog* CreditsHistoryDialog::present(CreditsDialogServices services, QWidget* parent) {
  if (!services.makeHistoryView) {
    qCCritical(logEditor).noquote() << QStringLiteral("Credits dialog not shown: no credits history view is wired");
    if (services.onClose) services.onClose();
    return nullptr;
  }
  return new CreditsHistoryDialog(std::move(services), parent);
}

CreditsHistoryDialog::CreditsHistoryDialog(CreditsDialogServices services, QWidget* parent)
    : EditorModalDialogFrame(
          EditorModalDialogKind::credits, [this] { requestClose(); }, [this] { requestClose(); }, parent),
      m_services(std::move(services)) {
  assertMainThread();
  // Read before the view is built because the content carries it; an unset callback counts as not
  // loading.
  m_isManagePlanLoading = m_services.isManagePlanLoading && m_services.isManagePlanLoading();

  VornFoundation::IconButtonOptions close;
  close.systemImage = QStringLiteral("xmark");
  close.variant = VornFoundation::IconButtonVariant::plain;
  close.isEnabled = true;
  close.accessibilityLabel = QStringLiteral("Close credits");
  close.accessibilityIdentifier = QStringLiteral("editor.dialog.credits.close");
  close.action = [this] { requestClose(); };
  auto* closeButton = new VornFoundation::IconButton(std::move(close));
  closeButton->setToolTip(QStringLiteral("Close credits"));
  m_closeButton = closeButton;

  // The constructor is public, so the factory is checked here too; without a view the surface
  // holds the button alone. The view is made without a parent and the surface adopts it.
  if (m_services.makeHistoryView) {
    CreditsHistoryContent content;
    content.canPurchaseCreditPacks = m_services.canPurchaseCreditPacks;
    content.isManagePlanLoading = m_isManagePlanLoading;
    content.onBuyCredits = m_services.onBuyCredits;
    content.onManagePlan = m_services.onManagePlan;
    m_history = m_services.makeHistoryView(std::move(content), nullptr);
  }
  setContent(new CreditsDialogSurface(m_history.view, closeButton));
}

void CreditsHistoryDialog::refresh() {
  const bool loading = m_services.isManagePlanLoading && m_services.isManagePlanLoading();
  if (loading == m_isManagePlanLoading) return;
  m_isManagePlanLoading = loading;
  // The setter is optional in the handle; the stored flag is up to date either way.
  if (m_history.setManagePlanLoading) m_history.setManagePlanLoading(loading);
}

void CreditsHistoryDialog::requestClose() {
  // Copied first: closing usually deletes the dialog.
  const std::function<void()> onClose = m_services.onClose;
  if (onClose) onClose();
}

}  // namespace vorn
