// The legal document viewer over a window, loading and after a failed load.
#include "DesignGallery.h"
#include "design/shared/LegalDocumentPage.h"
#include "design/shared/LegalDocumentViewer.h"
#include "design/tokens/Palette.h"

#include <QWidget>

namespace vorn {
namespace {

using VornFoundation::LegalDocumentPage;
using VornFoundation::LegalDocumentViewer;

QWidget* buildViewer(bool failed) {
  auto* window = new QWidget;
  window->setObjectName(QStringLiteral("legal-document-viewer"));
  window->setMinimumSize(720, 560);
  window->resize(720, 560);
  window->setAutoFillBackground(true);
  QPalette palette = window->palette();
  palette.setColor(QPalette::Window, Palette::background());
  window->setPalette(palette);
  // No network: the loading page never starts, and the failed one names an address off the web, which the page
  // refuses before any request.
  const LegalDocumentDTO document{QStringLiteral("terms"), QStringLiteral("4.2"), QStringLiteral("1 March 2026"),
                                  failed ? QStringLiteral("file:///unavailable") : QStringLiteral("/legal/terms")};
  auto page = LegalDocumentPage::create(document, QUrl(QStringLiteral("https://www.vorn.invalid/")), nullptr);
  if (failed) page->startLoading();
  auto* viewer = new LegalDocumentViewer(page, {}, window);
  viewer->setGeometry(window->rect());
  return window;
}

void addLegalDocumentViewer(QList<DesignGallery::Entry>& entries) {
  entries.append(
      {QStringLiteral("Legal document viewer"), QStringLiteral("loading"), [] { return buildViewer(false); }, {}});
  entries.append(
      {QStringLiteral("Legal document viewer"), QStringLiteral("failed"), [] { return buildViewer(true); }, {}});
}

const bool legalDocumentViewerRegistered =
    DesignGallery::addSection(QStringLiteral("64-legal-document-viewer"), &addLegalDocumentViewer);

}  // namespace
}  // namespace vorn
