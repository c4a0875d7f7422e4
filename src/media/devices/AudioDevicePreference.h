#pragma once

#include <QString>

#include <optional>

class QSettings;

namespace vorn {

// The three persisted audio-device settings and the rules for reading and writing them. An empty stored id
// reads as none; writing none or an empty id removes the key.
namespace AudioDevicePreference {

inline constexpr const char* kSelectedInputUIDKey = "AudioDevices.selectedInputUID.v1";
inline constexpr const char* kSelectedOutputUIDKey = "AudioDevices.selectedOutputUID.v1";
inline constexpr const char* kMonitorInputWhileRecordingKey = "AudioDevices.monitorInputWhileRecording.v1";

std::optional<QString> storedInputUID(const QSettings& defaults);
std::optional<QString> storedOutputUID(const QSettings& defaults);
void storeUID(const std::optional<QString>& uid, const char* key, QSettings& defaults);
// False unless a value is stored.
bool monitorInputWhileRecording(const QSettings& defaults);

}  // namespace AudioDevicePreference

}  // namespace vorn
