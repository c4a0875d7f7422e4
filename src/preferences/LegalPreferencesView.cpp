/*
 * Shows the back end's legal documents as rows and opens a chosen one in a viewer over the window.
 * Coming on screen starts loadDocuments(), which hands the request to the coroutine fetch(); its
 * answer comes back through finish(), which replaces the list and its pages together. The rows are
 * derived wholly from m_isLoading, m_documents and m_errorMessage, so these change first and
 * rebuild() follows. m_generation ties an answer to the appearance that asked for it.
 */
#include "preferences/LegalPreferencesView.h"

#include "design/controls/ActionButton.h"
#include "design/shared/LegalDocumentPage.h"
#include "design/shared/LegalDocumentViewer.h"
#include "design/tokens/Palette.h"
#include "platform/MainThread.h"
#include "preferences/PreferencesLook.h"
#include "preferences/PreferencesServices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QVBoxLayout>

namespace vorn {

using VornFoundation::ActionButton;
using VornFoundation::ActionButtonOptions;
using VornFoundation::ActionButtonRole;
using VornFoundation::ActionButtonSize;
using VornFoundation::LegalDocumentPage;
using VornFoundation::LegalDocumentViewer;

// Sends no request; the first showEvent() does. Until then the closing rebuild() finds no load,
// error or documents and lays out zero rows.
LegalPreferencesView::LegalPreferencesView(PreferencesServices& services, QWidget* parent)
    : QWidget(parent), m_services(services), m_network(new QNetworkAccessManager(this)) {
  assertMainThread();
  setObjectName(QStringLiteral("preferences.legal"));
  setFixedWidth(480);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  auto* body = new QWidget;
  m_content = new QVBoxLayout(body);
  m_content->setContentsMargins(0, 0, 0, 0);
  m_content->setSpacing(10);
  layout->addWidget(PreferencesLook::section(QStringLiteral("Legal documents"), body));
  layout->addStretch(1);
  rebuild();
}

// Later: the viewer is the window's child, and the window may be deleting its children right now.
LegalPreferencesView::~LegalPreferencesView() {
  // The QPointer is null both when no viewer was opened and when the window has already destroyed
  // it.
  if (!m_viewer) return;
  m_viewer->hide();
  m_viewer->deleteLater();
}

void LegalPreferencesView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  loadDocuments();
}

void LegalPreferencesView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // The fetch of this appearance is abandoned: its answer is dropped and the next appearance fetches anew.
  if (m_isLoading) {
    // A fetch started at generation 0 leaves this at 1, so its late answer, still carrying 0, is
    // dropped by finish(). Clearing m_isLoading lets the next appearance get past the check in
    // loadDocuments().
    ++m_generation;
    m_isLoading = false;
    rebuild();
  }
}

void LegalPreferencesView::loadDocuments() {
  // Two fetches of one appearance would carry the same generation, and finish() could not tell
  // them apart.
  if (m_isLoading) return;
  m_isLoading = true;
  rebuild();
  QCoro::Task<LegalDocumentsResponse> request = m_services.fetchLegalDocuments();
  fetch(QPointer<LegalPreferencesView>(this), m_generation, std::move(request));
}

// Static, with parameters by value: they live in the coroutine's frame across the wait, whereas
// the pane may be destroyed meanwhile, which turns `self` null.
QCoro::Task<> LegalPreferencesView::fetch(QPointer<LegalPreferencesView> self, quint64 generation,
                                          QCoro::Task<LegalDocumentsResponse> request) {
  std::optional<LegalDocumentsResponse> response;
  try {
    response = co_await request;
  } catch (...) {
    // Every failure reads the same to the user; the pane shows no detail and logs none.
  }
  if (self) self->finish(generation, std::move(response));
}

void LegalPreferencesView::finish(quint64 generation, std::optional<LegalDocumentsResponse> response) {
  if (generation != m_generation) return;
  if (response) {
    // Must come before the move below, which takes the documents out of the response.
    m_documentPages = LegalDocumentPage::pages(response->documents, m_services.webHost(), m_network);
    m_documents = std::move(response->documents);
    m_errorMessage.reset();
  } else {
    // A failure leaves the earlier documents and pages in place, so they can still be opened.
    m_errorMessage = QString::fromLatin1(kLoadFailedMessage);
  }
  m_isLoading = false;
  rebuild();
}

void LegalPreferencesView::present(const LegalDocumentDTO& document) {
  // Keeps at most one viewer. An open one is closed even when no page is held for the new kind.
  dismissViewer();
  const auto page = m_documentPages.find(document.kind);
  if (page == m_documentPages.end()) return;
  // Over the whole settings window, so the document has room to read.
  m_viewer = new LegalDocumentViewer(page->second, [this] { dismissViewer(); }, window());
  m_viewer->show();
  m_viewer->raise();
  Q_EMIT stateChanged();
}

void LegalPreferencesView::dismissViewer() {
  if (!m_viewer) return;
  // Dismissed from the viewer's own handlers: it goes once they have returned.
  m_viewer->hide();
  m_viewer->deleteLater();
  // Cleared by hand because the QPointer would stay set until the deferred deletion; a second call
  // now returns early without another signal.
  m_viewer = nullptr;
  Q_EMIT stateChanged();
}

void LegalPreferencesView::rebuild() {
  // The layout gives up each item, and deleting an item does not delete its widget, so both are
  // deleted. This happens at once: a row button's action must not call rebuild(), which would
  // destroy the button while it is still running.
  while (QLayoutItem* item = m_content->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // Held documents win over both messages: if a refetch fails with three documents held, three
  // rows stay and no error appears. With none held, a running load hides the previous error.
  if (m_isLoading && m_documents.isEmpty()) {
    auto* loading =
        PreferencesLook::label(QStringLiteral("Loading…"), VornTypography::system12, Palette::textTertiary());
    loading->setObjectName(QStringLiteral("preferences.legal.loading"));
    m_content->addWidget(loading);
  } else if (m_errorMessage && m_documents.isEmpty()) {
    auto* error = PreferencesLook::label(*m_errorMessage, VornTypography::system12, Palette::danger());
    error->setObjectName(QStringLiteral("preferences.legal.error"));
    error->setWordWrap(true);
    m_content->addWidget(error);
  } else {
    const QUrl webHost = m_services.webHost();
    for (const LegalDocumentDTO& document : m_documents) {
      auto* row = new QWidget;
      row->setObjectName(QStringLiteral("preferences.legal.row-") + document.kind);
      auto* rowLayout = new QHBoxLayout(row);
      rowLayout->setContentsMargins(0, 0, 0, 0);
      rowLayout->setSpacing(8);
      auto* text = new QVBoxLayout;
      text->setSpacing(2);
      text->addWidget(PreferencesLook::label(document.title(), VornTypography::system12Medium, Palette::textPrimary()));
      text->addWidget(PreferencesLook::label(document.subtitle(), VornTypography::system11, Palette::textTertiary()));
      rowLayout->addLayout(text);
      rowLayout->addStretch(1);
      ActionButtonOptions options;
      options.title = QStringLiteral("View");
      options.role = ActionButtonRole::secondary;
      options.size = ActionButtonSize::compact;
      options.isEnabled = LegalDocumentPage::documentURL(document.url, webHost).isValid();
      // Captures a copy of the document, since the next answer replaces the list this reference
      // points into.
      options.action = [this, document] { present(document); };
      rowLayout->addWidget(new ActionButton(options));
      m_content->addWidget(row);
    }
  }
  Q_EMIT stateChanged();
}

}  // namespace vorn
