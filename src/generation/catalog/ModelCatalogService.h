#pragma once

#include "backend/APIClient.h"
#include "backend/records/ModelCatalogRecords.h"
#include "platform/SharedFlight.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vorn {

// The generation models the signed-in account may use, for the whole application: one instance made at launch and
// held by the application state, read by the editor, the generation panels and the agent tools. It keeps the list
// as the back end sent it (deprecated models included), a loading flag, the text of the last failed fetch and
// whether a fetch has ever ended; each is observable and a write of an equal value notifies nobody. There is no
// expiry or persistence: the list lives until the next successful refresh. Main thread.
class ModelCatalogService : public QObject {
  Q_OBJECT
 public:
  // How the list is obtained; throws on failure. Runs on the main thread.
  using Fetcher = std::function<QCoro::Task<QList<ModelDescriptor>>()>;
  // Makes the authorised client the default fetcher asks with; throws VornError::notAuthenticated when nobody is
  // signed in.
  using ClientFactory = std::function<APIClient()>;

  explicit ModelCatalogService(Fetcher fetcher, QObject* parent = nullptr);
  ~ModelCatalogService() override;

  // GET "/v1/models" through a client from `makeClient`; the models in the order received. Failures are the client's
  // VornErrors, thrown unchanged.
  static Fetcher fetchFromBackend(ClientFactory makeClient);

  const QList<ModelDescriptor>& allModels() const { return m_allModels; }
  bool isLoading() const { return m_isLoading; }
  const std::optional<QString>& lastError() const { return m_lastError; }
  bool hasLoadedAtLeastOnce() const { return m_hasLoadedAtLeastOnce; }
  // Whether a refresh is in flight (the one every concurrent refresh() joins).
  bool hasRefreshTask() const { return m_refreshTask != nullptr; }

  // Fetches the catalog, or joins the fetch already running, and returns when it has ended. Never throws: a failure
  // keeps the previous list and sets lastError (logged, and reported as "model_catalog_fetch_failed").
  QCoro::Task<void> refresh();

  // The offered models of `kind`: deprecated ones left out, in catalog order.
  QList<ModelDescriptor> models(BackendModelKind kind) const;
  // The first model with exactly this public id, deprecated or not.
  std::optional<ModelDescriptor> descriptor(const QString& publicId) const;

 Q_SIGNALS:
  void allModelsChanged();
  void isLoadingChanged();
  void lastErrorChanged();
  void hasLoadedAtLeastOnceChanged();

 private:
  static QCoro::Task<void> performRefresh(QPointer<ModelCatalogService> self);
  void setAllModels(const QList<ModelDescriptor>& models);
  void setLoading(bool value);
  void setLastError(const std::optional<QString>& text);
  void setHasLoadedAtLeastOnce(bool value);

  Fetcher m_fetcher;
  QList<ModelDescriptor> m_allModels;
  bool m_isLoading = false;
  std::optional<QString> m_lastError;
  bool m_hasLoadedAtLeastOnce = false;
  // One fetch and the refresh() calls waiting for it to end.
  std::shared_ptr<SharedFlight> m_refreshTask;
};

}  // namespace vorn
