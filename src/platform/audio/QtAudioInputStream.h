#pragma once

#include "platform/audio/AudioDeviceList.h"

#include <QAudioDevice>

#include <memory>

namespace vorn {

// Capture from one Qt Multimedia input device on a thread of its own, as float in the device's preferred rate
// and channel count. Used by the system device list; include it only where a QAudioDevice is at hand.
std::unique_ptr<AudioInputStream> makeQtAudioInputStream(const QAudioDevice& device);

}  // namespace vorn
