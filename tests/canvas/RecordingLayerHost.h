#pragma once

#include "platform/layers/Layer.h"

#include <memory>

namespace vorn {

// A host that only notes that something in its tree changed, and keeps a clock the test sets: a reconciler that
// leaves its layers alone leaves `changes` at 0.
class RecordingLayerHost : public LayerHost {
 public:
  explicit RecordingLayerHost(const std::shared_ptr<Layer>& root) : m_root(root) { root->setHost(this); }
  ~RecordingLayerHost() override { m_root->setHost(nullptr); }

  void layerDidChange(Layer&) override { ++changes; }
  void layerWillDetach(Layer&) override { ++changes; }
  double currentTime() const override { return time; }

  int changes = 0;
  double time = 100;

 private:
  std::shared_ptr<Layer> m_root;
};

}  // namespace vorn
