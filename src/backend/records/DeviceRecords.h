#pragma once

#include "model/JsonCoding.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace vorn {

// The push environment a device token belongs to, coded as "development" or "production"; any other text fails the
// record holding it.
enum class APNSEnvironment { development, production };

template <>
struct JsonEnumTraits<APNSEnvironment> {
  static constexpr const char* typeName = "APNSEnvironment";
  static std::optional<APNSEnvironment> fromText(QStringView text);
  static QString toText(APNSEnvironment environment);
};

// The push environment of the running build: the "VornAPNSEnvironment" member of the build's information
// dictionary, read on every call. None when the launch installed no dictionary, or the member is missing or holds
// another value than the two texts; the push service then registers nothing.
std::optional<APNSEnvironment> currentAPNSEnvironment();
// The same from a given dictionary.
std::optional<APNSEnvironment> apnsEnvironment(const QVariantMap& buildInfo);
// The dictionary currentAPNSEnvironment() reads. The launch installs the application's build information here,
// since nothing below the application can reach it. Any thread.
void setBuildInfoDictionary(const QVariantMap& buildInfo);

// The body of POST "/v1/devices", which registers this computer for push notifications.
struct RegisterDeviceBody {
  // The device token as lower-case hexadecimal, two digits a byte, no separators.
  QString apnsToken;
  APNSEnvironment apnsEnvironment = APNSEnvironment::production;
  // The back end's name of the client platform; the application always sends this one.
  QString platform = QStringLiteral("macos");
  std::optional<QString> appVersion{};

  void toJson(JsonObjectWriter& writer) const;
};

// The registration as the back end recorded it; `id` goes into the path of the later DELETE.
struct DeviceDTO {
  QString id;
  APNSEnvironment apnsEnvironment = APNSEnvironment::production;
  QString platform;
  std::optional<QString> appVersion;
  bool disabled = false;

  static DeviceDTO fromJson(const JsonObjectReader& reader);
  friend bool operator==(const DeviceDTO&, const DeviceDTO&) = default;
};

}  // namespace vorn
