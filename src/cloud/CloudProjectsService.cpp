#include "cloud/CloudProjectsService.h"

#include "platform/MainThread.h"

namespace vorn {

CloudProjectsService::~CloudProjectsService() = default;

void CloudProjectsService::setStorageLimitBytes(std::optional<std::int64_t> limit) {
  assertMainThread();
  if (m_storageLimitBytes == limit) return;
  m_storageLimitBytes = limit;
  Q_EMIT storageLimitBytesChanged();
}

QCoro::Task<void> UnavailableCloudProjectsService::refresh() { co_return; }

QCoro::Task<void> UnavailableCloudProjectsService::reconcileStrandedProjects() { co_return; }

}  // namespace vorn
