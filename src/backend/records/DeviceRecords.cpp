/*
 * Codes the push environment as text, keeps one process-wide copy of the build's information
 * dictionary behind a mutex, and maps the device registration to and from JSON. The current
 * environment is never cached: each call looks it up in the stored dictionary, so a newly
 * installed dictionary counts from the next call on.
 */
#include "backend/records/DeviceRecords.h"

#include <QMutex>
#include <QMutexLocker>

namespace vorn {
namespace {

struct BuildInfoStore {
  QMutex mutex;
  QVariantMap buildInfo;
};

// Built on first use; C++ makes the initialisation of a local static thread-safe, so callers need
// no set-up order.
BuildInfoStore& buildInfoStore() {
  static BuildInfoStore store;
  return store;
}

}  // namespace

std::optional<APNSEnvironment> JsonEnumTraits<APNSEnvironment>::fromText(QStringView text) {
  if (text == u"development") return APNSEnvironment::development;
  if (text == u"production") return APNSEnvironment::production;
  return std::nullopt;
}

QString JsonEnumTraits<APNSEnvironment>::toText(APNSEnvironment environment) {
  return environment == APNSEnvironment::development ? QStringLiteral("development") : QStringLiteral("production");
}

std::optional<APNSEnvironment> apnsEnvironment(const QVariantMap& buildInfo) {
  const QVariant value = buildInfo.value(QStringLiteral("VornAPNSEnvironment"));
  // QVariant::toString() would also turn a number into text, so the type is checked first. A
  // missing key gives an invalid variant and ends here too.
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  return JsonEnumTraits<APNSEnvironment>::fromText(value.toString());
}

std::optional<APNSEnvironment> currentAPNSEnvironment() {
  BuildInfoStore& store = buildInfoStore();
  // Held through the whole lookup, because the map is read in place rather than copied.
  const QMutexLocker lock(&store.mutex);
  return apnsEnvironment(store.buildInfo);
}

void setBuildInfoDictionary(const QVariantMap& buildInfo) {
  BuildInfoStore& store = buildInfoStore();
  const QMutexLocker lock(&store.mutex);
  store.buildInfo = buildInfo;
}

void RegisterDeviceBody::toJson(JsonObjectWriter& writer) const {
  writer.put("apnsToken", apnsToken);
  writer.put("apnsEnvironment", apnsEnvironment);
  writer.put("platform", platform);
  writer.putIfPresent("appVersion", appVersion);
}

DeviceDTO DeviceDTO::fromJson(const JsonObjectReader& reader) {
  DeviceDTO device;
  device.id = reader.get<QString>("id");
  device.apnsEnvironment = reader.get<APNSEnvironment>("apnsEnvironment");
  device.platform = reader.get<QString>("platform");
  device.appVersion = reader.getOptional<QString>("appVersion");
  device.disabled = reader.get<bool>("disabled");
  return device;
}

}  // namespace vorn
