#pragma once

#include "design/surfaces/Modals.h"

#include <QSizeF>
#include <QStringList>

#include <functional>
#include <memory>

class QTextBrowser;

namespace vorn::VornFoundation {

class LegalDocumentPage;

// Shows one legal document page over the presenter's content: a dimmed backdrop and a centred panel with a header
// (icon, title, version line, close button), the document, and a loading card or a failure view with "Try again"
// over it. A click on the backdrop, Escape in the window, the accessibility escape action and the close button all
// ask the presenter to close it through `onDismiss`. It never changes the page's flags; it only retries.
class LegalDocumentViewer : public Surface::ModalOverlay {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue CONSTANT)
  Q_PROPERTY(QStringList accessibilityActionNames READ accessibilityActionNames CONSTANT)

 public:
  static constexpr double kDimOpacity = 0.62;

  // Fills `parent`. Keeps the page alive while it shows.
  LegalDocumentViewer(std::shared_ptr<LegalDocumentPage> content, std::function<void()> onDismiss, QWidget* parent);
  ~LegalDocumentViewer() override;

  // The panel's size in a space of `available`: 48 less each way, clamped to 320…760 wide and 360…760 high.
  static QSizeF panelSize(const QSizeF& available);

  LegalDocumentPage* content() const { return m_content.get(); }
  QWidget* panel() const { return m_panel; }
  QTextBrowser* webContent() const { return m_browser; }
  // The web content's opacity: 1 once the page is ready, 0 while loading or failed.
  double webContentOpacity() const;

  QString accessibilityValue() const { return {}; }
  QStringList accessibilityActionNames() const { return {QStringLiteral("Escape")}; }
  Q_INVOKABLE void performAccessibilityAction(const QString& name);

 private:
  void refresh();
  void showContent();

  std::shared_ptr<LegalDocumentPage> m_content;
  std::function<void()> m_onDismiss;
  QWidget* m_panel = nullptr;
  QTextBrowser* m_browser = nullptr;
  QWidget* m_loadingCard = nullptr;
  QWidget* m_failureView = nullptr;
};

}  // namespace vorn::VornFoundation
