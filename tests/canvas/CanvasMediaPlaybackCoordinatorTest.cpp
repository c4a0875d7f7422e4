#include "canvas/playback/CanvasMediaPlaybackCoordinator.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(CanvasMediaPlaybackCoordinator, RecordsTheOwnerAndAnnouncesEveryAssignment) {
  CanvasMediaPlaybackCoordinator coordinator;
  QSignalSpy changed(&coordinator, &CanvasMediaPlaybackCoordinator::activeOwnerIDChanged);
  EXPECT_EQ(coordinator.activeOwnerID(), std::nullopt);

  const QUuid first = QUuid::createUuid(), second = QUuid::createUuid();
  coordinator.setActiveOwnerID(first);
  coordinator.setActiveOwnerID(first);
  EXPECT_EQ(changed.count(), 2);
  coordinator.setActiveOwnerID(second);
  coordinator.releaseActiveOwner(first);  // a former owner lets go late: the current one keeps it
  EXPECT_EQ(coordinator.activeOwnerID(), second);
  coordinator.releaseActiveOwner(second);
  EXPECT_EQ(coordinator.activeOwnerID(), std::nullopt);
  EXPECT_EQ(changed.count(), 4);
}

}  // namespace
}  // namespace vorn
