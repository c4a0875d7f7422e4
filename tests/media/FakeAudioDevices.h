#pragma once

#include "platform/audio/AudioDeviceList.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vorn::test {

// A device list whose devices, defaults and capture the test sets. Capture delivers only what the test
// pushes through deliver(); a stream fails to start with `startFailure` when that is set.
class FakeAudioDeviceList : public AudioDeviceList {
 public:
  std::vector<AudioDeviceInfo> inputs;
  std::vector<AudioDeviceInfo> outputs;
  std::optional<AudioDeviceInfo> defaultInput;
  std::optional<AudioDeviceInfo> defaultOutput;
  std::optional<AudioError> startFailure;
  PcmAudioFormat captureFormat{44100, 2};
  // The id each stream was made for, in order.
  std::vector<std::optional<QString>> openedDevices;
  int liveStreams = 0;
  bool observationFails = false;

  std::vector<AudioDeviceInfo> devices(AudioDeviceScope scope) const override {
    return scope == AudioDeviceScope::input ? inputs : outputs;
  }
  std::optional<AudioDeviceInfo> defaultDevice(AudioDeviceScope scope) const override {
    return scope == AudioDeviceScope::input ? defaultInput : defaultOutput;
  }
  std::function<void()> observeDeviceListChanges(std::function<void()> handler) override {
    if (observationFails) return [] {};
    const int id = m_nextObserver++;
    m_observers[id] = std::move(handler);
    return [this, id] { m_observers.erase(id); };
  }
  std::unique_ptr<AudioInputStream> makeInputStream(const std::optional<QString>& uniqueID) override {
    openedDevices.push_back(uniqueID);
    return std::make_unique<Stream>(*this);
  }

  // What the system does when a device comes or goes.
  void announceChange() {
    const auto observers = m_observers;
    for (const auto& [id, handler] : observers) handler();
  }
  std::size_t observerCount() const { return m_observers.size(); }
  // Hands `buffer` to every running capture, as the capture thread would.
  void deliver(const PcmAudioBuffer& buffer) {
    for (const auto& handler : m_handlers) {
      if (handler) handler(buffer);
    }
  }

 private:
  class Stream : public AudioInputStream {
   public:
    explicit Stream(FakeAudioDeviceList& list) : m_list(list) {}
    ~Stream() override { stop(); }
    PcmAudioFormat format() const override { return m_list.captureFormat; }
    std::optional<AudioError> start(Handler handler) override {
      if (m_list.startFailure) return m_list.startFailure;
      m_index = m_list.m_handlers.size();
      m_list.m_handlers.push_back(std::move(handler));
      ++m_list.liveStreams;
      return std::nullopt;
    }
    void stop() override {
      if (!m_index) return;
      m_list.m_handlers[*m_index] = nullptr;
      m_index.reset();
      --m_list.liveStreams;
    }

   private:
    FakeAudioDeviceList& m_list;
    std::optional<std::size_t> m_index;
  };

  int m_nextObserver = 1;
  std::map<int, std::function<void()>> m_observers;
  std::vector<AudioInputStream::Handler> m_handlers;
};

}  // namespace vorn::test
