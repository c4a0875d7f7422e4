#pragma once

#include "editor/view/EditorLeaseControl.h"

#include <QPointer>

namespace vorn {

class EditorCloudLink;

// The editor view's lease control over one editor's cloud link: the collision is the link's pending lease collision,
// and the read-only, take-back and take-over actions are the link's own. The application makes one per editor
// (EditorViewServices::makeLeaseControl). Main thread.
class EditorStateLeaseControl : public EditorLeaseControl {
  Q_OBJECT
 public:
  explicit EditorStateLeaseControl(EditorCloudLink& link, QObject* parent = nullptr);

  std::optional<LeaseHolder> pendingCollision() const override;
  void openReadOnlyFromCollision() override;
  QFuture<void> takeBackEditLease() override;
  QFuture<void> takeOverEditLease() override;

 private:
  QPointer<EditorCloudLink> m_link;
};

}  // namespace vorn
