#pragma once

#include "platform/layers/Layer.h"

#include <memory>
#include <vector>

namespace vorn {

// Card layers that left the screen, kept for the cards reconciler to reuse instead of making and
// dropping a layer each time a card scrolls in or out. At most 128 are kept; the last parked is
// handed out first. Main thread only.
class CardLayerPool {
 public:
  static constexpr std::size_t kCapacity = 128;

  CardLayerPool();
  ~CardLayerPool();

  // The most recently parked layer, or a new one (edge antialiasing, trilinear filters). A taken
  // layer keeps what its last user set beyond the reset below, so the taker sets all it relies on.
  std::shared_ptr<Layer> take();
  // Detaches the layer, clears its contents, frame, transform and animations, and parks it when there
  // is room; otherwise it is dropped.
  void recycle(const std::shared_ptr<Layer>& layer);

  std::size_t parkedCount() const { return m_parked.size(); }
  const std::vector<std::shared_ptr<Layer>>& parked() const { return m_parked; }

 private:
  std::vector<std::shared_ptr<Layer>> m_parked;
};

}  // namespace vorn
