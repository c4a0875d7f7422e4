#pragma once

#include "backend/records/LegalRecords.h"
#include "design/shared/LegalDocumentViewer.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QNetworkAccessManager;
class QVBoxLayout;

namespace vorn {

class PreferencesServices;

namespace VornFoundation {
class LegalDocumentPage;
}  // namespace VornFoundation

// The Legal tab of the settings window: the back end's legal documents, one row each with its version and
// effective date and a "View" button that opens the document in the legal document viewer over the window.
// The list is fetched without a signed-in user each time the pane comes on screen; the pages of all listed
// documents start loading as soon as the list arrives, so a document opens without delay. Main thread.
class LegalPreferencesView : public QWidget {
  Q_OBJECT
 public:
  static constexpr char kLoadFailedMessage[] = "Could not load legal documents.";

  explicit LegalPreferencesView(PreferencesServices& services, QWidget* parent = nullptr);
  ~LegalPreferencesView() override;

  const QList<LegalDocumentDTO>& documents() const { return m_documents; }
  bool isLoading() const { return m_isLoading; }
  const std::optional<QString>& errorMessage() const { return m_errorMessage; }
  const std::map<QString, std::shared_ptr<VornFoundation::LegalDocumentPage>>& documentPages() const {
    return m_documentPages;
  }
  VornFoundation::LegalDocumentViewer* viewer() const { return m_viewer; }

  // Fetches the list unless a fetch is running.
  void loadDocuments();
  // Shows the page held for the document's kind in the viewer; nothing when none is held.
  void present(const LegalDocumentDTO& document);

 Q_SIGNALS:
  void stateChanged();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  static QCoro::Task<> fetch(QPointer<LegalPreferencesView> self, quint64 generation,
                             QCoro::Task<LegalDocumentsResponse> request);
  void finish(quint64 generation, std::optional<LegalDocumentsResponse> response);
  void dismissViewer();
  void rebuild();

  PreferencesServices& m_services;
  QList<LegalDocumentDTO> m_documents;
  bool m_isLoading = false;
  std::optional<QString> m_errorMessage;
  std::map<QString, std::shared_ptr<VornFoundation::LegalDocumentPage>> m_documentPages;
  // A fetch answers only while the pane is still on the appearance that started it.
  quint64 m_generation = 0;
  QNetworkAccessManager* m_network;
  QVBoxLayout* m_content = nullptr;
  QPointer<VornFoundation::LegalDocumentViewer> m_viewer;
};

}  // namespace vorn
