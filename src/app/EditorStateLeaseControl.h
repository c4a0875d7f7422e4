#pragma once

#include "editor/view/EditorLeaseControl.h"

#include <QPointer>

namespace vorn {

class EditorState;

// The editor view's lease control over one editor state: the collision is the state's pending lease collision, and
// the read-only, take-back and take-over actions are the state's own. The application makes one per editor
// (EditorViewServices::makeLeaseControl). Main thread.
class EditorStateLeaseControl : public EditorLeaseControl {
  Q_OBJECT
 public:
  explicit EditorStateLeaseControl(EditorState& state, QObject* parent = nullptr);

  std::optional<LeaseHolder> pendingCollision() const override;
  void openReadOnlyFromCollision() override;
  QFuture<void> takeBackEditLease() override;
  QFuture<void> takeOverEditLease() override;

 private:
  QPointer<EditorState> m_state;
};

}  // namespace vorn
