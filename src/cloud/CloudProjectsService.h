#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

namespace vorn {

// The account's cloud projects as the application's session flows use them: the account's storage limit, which the
// root state copies from the signed-in account's tier, the listing refresh, and the repair of projects stranded
// between the cloud and this computer, started after every sign-in. Main thread.
class CloudProjectsService : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~CloudProjectsService() override;

  // The account's cloud storage limit in bytes; none while unknown. An unchanged value is stored silently.
  std::optional<std::int64_t> storageLimitBytes() const { return m_storageLimitBytes; }
  void setStorageLimitBytes(std::optional<std::int64_t> limit);

  // Never throw; failures stay inside the service.
  virtual QCoro::Task<void> refresh() = 0;
  virtual QCoro::Task<void> reconcileStrandedProjects() = 0;

 Q_SIGNALS:
  void storageLimitBytesChanged();

 private:
  std::optional<std::int64_t> m_storageLimitBytes;
};

// The cloud projects of a build without the cloud projects service: it keeps the storage limit it is given and
// neither lists nor repairs anything.
class UnavailableCloudProjectsService final : public CloudProjectsService {
  Q_OBJECT

 public:
  using CloudProjectsService::CloudProjectsService;
  QCoro::Task<void> refresh() override;
  QCoro::Task<void> reconcileStrandedProjects() override;
};

}  // namespace vorn
