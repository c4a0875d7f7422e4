/*
 * Makes a picture on first request and keeps it in a state that copies share, so one copy's
 * request serves them all.
 */
#include "render/preview/DeferredImage.h"

#include <atomic>
#include <mutex>

namespace vorn {

struct DeferredImage::State {
  std::once_flag once;
  std::function<Image()> make;
  Image image;
  std::atomic<bool> made{false};
};

DeferredImage::DeferredImage() : DeferredImage(Image()) {}

DeferredImage::DeferredImage(Image image) : m_state(std::make_shared<State>()) {
  m_state->image = std::move(image);
  m_state->made = true;
}

DeferredImage DeferredImage::deferred(std::function<Image()> make) {
  DeferredImage deferred;
  // The default constructor's state already counts as made, so image() would never call `make`; a
  // fresh one starts unmade.
  deferred.m_state = std::make_shared<State>();
  deferred.m_state->make = std::move(make);
  return deferred;
}

const Image& DeferredImage::image() const {
  State& state = *m_state;
  if (!state.made.load(std::memory_order_acquire)) {
    std::call_once(state.once, [&state] {
      if (state.make) state.image = state.make();
      state.make = nullptr;  // what it captured (paths, sizes) is no longer needed
      // Stored last: a thread that sees true skips the once flag and must find the image complete.
      state.made.store(true, std::memory_order_release);
    });
  }
  return state.image;
}

bool DeferredImage::isMade() const { return m_state->made.load(std::memory_order_acquire); }

}  // namespace vorn
