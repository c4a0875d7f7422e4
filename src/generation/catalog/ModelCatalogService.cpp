/*
 * Loads the model list through an injected coroutine and publishes the outcome as observable
 * state. The first refresh() starts performRefresh() and shares a flight object; calls made
 * meanwhile only wait on that flight. The service may be destroyed while a fetch is suspended, so
 * the coroutines reach it through a QPointer and test it after waiting. Lookups scan the stored
 * list in order.
 */
#include "generation/catalog/ModelCatalogService.h"

#include "backend/UserFacingErrorMessage.h"
#include "media/VornObservability.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"

#include <QPointer>

#include <exception>

namespace vorn {
namespace {

// Rethrowing is the way to look inside an exception_ptr, so `error` must not be null. Anything not
// derived from std::exception falls through to the fixed text.
QString errorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& failure) {
    return QString::fromUtf8(failure.what());
  } catch (...) {
  }
  return QStringLiteral("unknown error");
}

}  // namespace

ModelCatalogService::ModelCatalogService(Fetcher fetcher, QObject* parent)
    : QObject(parent), m_fetcher(std::move(fetcher)) {}

ModelCatalogService::~ModelCatalogService() { assertMainThread(); }

ModelCatalogService::Fetcher ModelCatalogService::fetchFromBackend(ClientFactory makeClient) {
  // The factory runs at each fetch, not when the fetcher is made, so every refresh asks with a new
  // client. The coroutine reads makeClient from the closure, which therefore has to outlive the
  // task.
  return [makeClient = std::move(makeClient)]() -> QCoro::Task<QList<ModelDescriptor>> {
    const APIClient client = makeClient();
    QCoro::Task<ModelsCatalogResponse> request = client.get<ModelsCatalogResponse>(QStringLiteral("/v1/models"));
    const ModelsCatalogResponse response = co_await request;
    co_return response.models;
  };
}

QCoro::Task<void> ModelCatalogService::refresh() {
  assertMainThread();
  if (m_refreshTask) {
    // Nothing here touches a member after the wait, since the service may be gone by then.
    SharedFlightAwaiter joined{m_refreshTask};
    co_await joined;
    co_return;
  }
  const std::shared_ptr<SharedFlight> flight = std::make_shared<SharedFlight>();
  // Published before the fetch starts: a QCoro task runs at once up to its first suspension, and a
  // slot reacting to isLoadingChanged may call refresh() again and must find this flight.
  m_refreshTask = flight;
  QPointer<ModelCatalogService> self(this);
  QCoro::Task<void> run = performRefresh(self);
  co_await run;
  // Cleared before finish(), so a released waiter that refreshes again starts a new fetch instead
  // of joining an ended one. The local pointer keeps the flight alive for its waiters even if the
  // service is gone.
  if (self && self->m_refreshTask == flight) self->m_refreshTask.reset();
  flight->finish();
}

QCoro::Task<void> ModelCatalogService::performRefresh(QPointer<ModelCatalogService> self) {
  if (!self) co_return;
  self->setLoading(true);
  self->setLastError(std::nullopt);
  // A copy in this coroutine's frame keeps the fetcher's closure alive across the wait, even when
  // the service and its own copy are destroyed.
  const Fetcher fetcher = self->m_fetcher;
  std::exception_ptr failure;
  QList<ModelDescriptor> fetched;
  try {
    QCoro::Task<QList<ModelDescriptor>> fetch = fetcher();
    fetched = co_await fetch;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (!failure) {
    self->setAllModels(fetched);
    qCInfo(logNetwork).noquote() << QStringLiteral("Model catalog loaded — count: %1").arg(fetched.size());
  } else {
    qCCritical(logNetwork).noquote() << QStringLiteral("Model catalog fetch failed: %1").arg(errorText(failure));
    VornObservability::capture(observability::ModelCatalogFetchFailed{!self->m_allModels.isEmpty()}, failure);
    self->setLastError(userFacingMessage(failure, ErrorMessageContext::generation));
  }
  // The list or the error is already set here, so a slot on isLoadingChanged sees the outcome. On
  // the first load that slot still reads hasLoadedAtLeastOnce as false.
  self->setLoading(false);
  self->setHasLoadedAtLeastOnce(true);
}

QList<ModelDescriptor> ModelCatalogService::models(BackendModelKind kind) const {
  assertMainThread();
  QList<ModelDescriptor> offered;
  for (const ModelDescriptor& model : m_allModels) {
    if (model.kind == kind && !model.deprecated) offered.append(model);
  }
  return offered;
}

std::optional<ModelDescriptor> ModelCatalogService::descriptor(const QString& publicId) const {
  assertMainThread();
  for (const ModelDescriptor& model : m_allModels) {
    if (model.publicId == publicId) return model;
  }
  return std::nullopt;
}

void ModelCatalogService::setAllModels(const QList<ModelDescriptor>& models) {
  // Equality goes by element and position, so a list that is merely reordered counts as a change.
  if (m_allModels == models) return;
  m_allModels = models;
  Q_EMIT allModelsChanged();
}

void ModelCatalogService::setLoading(bool value) {
  if (m_isLoading == value) return;
  m_isLoading = value;
  Q_EMIT isLoadingChanged();
}

void ModelCatalogService::setLastError(const std::optional<QString>& text) {
  if (m_lastError == text) return;
  m_lastError = text;
  Q_EMIT lastErrorChanged();
}

void ModelCatalogService::setHasLoadedAtLeastOnce(bool value) {
  if (m_hasLoadedAtLeastOnce == value) return;
  m_hasLoadedAtLeastOnce = value;
  Q_EMIT hasLoadedAtLeastOnceChanged();
}

}  // namespace vorn
