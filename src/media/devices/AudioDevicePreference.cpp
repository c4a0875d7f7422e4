/*
 * Reads the device choices and the monitoring switch from settings handed in by the caller; the
 * input and output ids share one reader and one writer, which both treat an empty id as absent.
 */
#include "media/devices/AudioDevicePreference.h"

#include <QSettings>
#include <QVariant>

namespace vorn::AudioDevicePreference {

namespace {

// A missing key and an empty stored id give the same nullopt, so callers need no second test for
// an empty id.
std::optional<QString> storedUID(const QSettings& defaults, const char* key) {
  const QVariant value = defaults.value(QLatin1String(key));
  if (!value.isValid()) return std::nullopt;
  QString uid = value.toString();
  if (uid.isEmpty()) return std::nullopt;
  return uid;
}

}  // namespace

std::optional<QString> storedInputUID(const QSettings& defaults) { return storedUID(defaults, kSelectedInputUIDKey); }

std::optional<QString> storedOutputUID(const QSettings& defaults) { return storedUID(defaults, kSelectedOutputUIDKey); }

void storeUID(const std::optional<QString>& uid, const char* key, QSettings& defaults) {
  if (!uid || uid->isEmpty()) {
    defaults.remove(QLatin1String(key));
  } else {
    defaults.setValue(QLatin1String(key), *uid);
  }
}

bool monitorInputWhileRecording(const QSettings& defaults) {
  const QVariant value = defaults.value(QLatin1String(kMonitorInputWhileRecordingKey));
  return value.isValid() && value.toBool();
}

}  // namespace vorn::AudioDevicePreference
