/*
 * Answers device questions by asking Qt Multimedia anew on each call, so no list is cached here.
 * The lookup by id is built on the virtual `devices`, so it works on whatever list an
 * implementation supplies. Capture goes the other way, from an id back to the QAudioDevice that a
 * stream is then made for.
 */
#include "platform/audio/AudioDeviceList.h"

#include "platform/audio/QtAudioInputStream.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QList>
#include <QMediaDevices>
#include <QObject>
#include <QPointer>

namespace vorn {

std::optional<AudioDeviceInfo> AudioDeviceList::device(const QString& uniqueID, AudioDeviceScope scope) const {
  for (const AudioDeviceInfo& candidate : devices(scope)) {
    if (candidate.uniqueID == uniqueID) return candidate;
  }
  return std::nullopt;
}

namespace {

AudioDeviceInfo describeQtDevice(const QAudioDevice& device) {
  return AudioDeviceInfo{QString::fromUtf8(device.id()), device.description()};
}

QList<QAudioDevice> qtDevices(AudioDeviceScope scope) {
  return scope == AudioDeviceScope::input ? QMediaDevices::audioInputs() : QMediaDevices::audioOutputs();
}

class QtAudioDeviceList final : public AudioDeviceList {
 public:
  std::vector<AudioDeviceInfo> devices(AudioDeviceScope scope) const override {
    std::vector<AudioDeviceInfo> result;
    for (const QAudioDevice& device : qtDevices(scope)) result.push_back(describeQtDevice(device));
    return result;
  }

  std::optional<AudioDeviceInfo> defaultDevice(AudioDeviceScope scope) const override {
    const QAudioDevice device =
        scope == AudioDeviceScope::input ? QMediaDevices::defaultAudioInput() : QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return std::nullopt;
    return describeQtDevice(device);
  }

  std::function<void()> observeDeviceListChanges(std::function<void()> handler) override {
    // QMediaDevices reports changes only to an instance living on a thread with an event loop.
    if (!QCoreApplication::instance()) return [] {};
    // The watcher has no parent and lives until the returned operation deletes it. As the context
    // of both connections it ends them when it goes. Each connection copies the handler, so a
    // change in both lists can call it twice.
    QPointer<QMediaDevices> watcher = new QMediaDevices();
    QObject::connect(watcher, &QMediaDevices::audioInputsChanged, watcher, handler);
    QObject::connect(watcher, &QMediaDevices::audioOutputsChanged, watcher, handler);
    // The QPointer turns null once the watcher is deleted, so a second call does nothing.
    return [watcher] { delete watcher.data(); };
  }

  std::unique_ptr<AudioInputStream> makeInputStream(const std::optional<QString>& uniqueID) override {
    if (uniqueID) {
      for (const QAudioDevice& device : QMediaDevices::audioInputs()) {
        if (QString::fromUtf8(device.id()) == *uniqueID) return makeQtAudioInputStream(device);
      }
    }
    // Also reached when the id is no longer listed. Without any input the device is null, and the
    // stream's `start` reports that.
    return makeQtAudioInputStream(QMediaDevices::defaultAudioInput());
  }
};

}  // namespace

std::shared_ptr<AudioDeviceList> AudioDeviceList::system() {
  static const std::shared_ptr<AudioDeviceList> list = std::make_shared<QtAudioDeviceList>();
  return list;
}

}  // namespace vorn
