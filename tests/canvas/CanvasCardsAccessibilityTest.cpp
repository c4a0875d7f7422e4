#include "canvas/renderer/CanvasCARenderView.h"
#include "editor/CanvasState.h"
#include "support/TestUuid.h"

#include "support/TempDir.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QSettings>

#include <gtest/gtest.h>

namespace vorn {
namespace {

CanvasCard accessibleCard(int n, CardKind kind, const QString& label, WorldPoint centre) {
  CanvasCard card;
  card.id = test::uuid(n, {.fourth = 0x8107});
  card.kind = kind;
  card.label = label;
  card.worldPosition = centre;
  card.worldSize = {100, 50};
  return card;
}

// The render view over a canvas state, shown, with the camera at zoom 2 offset (10, 20).
struct AccessibleCanvas {
  test::TempDir home;
  QSettings defaults{home.path(QStringLiteral("settings.ini")), QSettings::IniFormat};
  CanvasState state;
  CanvasCARenderView view;

  AccessibleCanvas() {
    view.setDefaults(&defaults);
    view.setInteractionState(&state);
    view.resize(400, 300);
    view.show();
    view.applyCamera(2, QPointF(10, 20), QSizeF(400, 300));
    QCoreApplication::processEvents();
  }
  QAccessibleInterface* element() { return QAccessible::queryAccessibleInterface(&view); }
};

TEST(CanvasCardsAccessibility, EachCardIsANamedElementWhereItIsDrawnAndFollowsTheCanvas) {
  AccessibleCanvas canvas;
  canvas.state.setCards({accessibleCard(1, CardKind::video, QStringLiteral(" Harbour "), {50, 25}),
                         accessibleCard(2, CardKind::stickyNote, QString(), {300, 400})});
  QAccessibleInterface* root = canvas.element();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->role(), QAccessible::Canvas);
  EXPECT_EQ(root->text(QAccessible::Name), QStringLiteral("Canvas"));
  ASSERT_EQ(root->childCount(), 2);

  QAccessibleInterface* video = root->child(0);
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->text(QAccessible::Name), QStringLiteral("Harbour"));
  // Described by its kind, never by board coordinates.
  EXPECT_EQ(video->text(QAccessible::Description), QStringLiteral("Video card"));
  EXPECT_EQ(video->role(), QAccessible::ListItem);
  EXPECT_EQ(video->parent(), root);
  EXPECT_EQ(root->indexOfChild(video), 0);
  // World (0, 0)–(100, 50) at zoom 2 from (10, 20): (10, 20) 200 × 100 in the view.
  const QPoint origin = canvas.view.mapToGlobal(QPoint(0, 0));
  EXPECT_EQ(video->rect(), QRect(origin + QPoint(10, 20), QSize(200, 100)));
  EXPECT_FALSE(video->state().offscreen);
  EXPECT_EQ(root->childAt(origin.x() + 50, origin.y() + 50), video);

  // A card without a label goes by its kind; one drawn outside the view is offscreen.
  QAccessibleInterface* note = root->child(1);
  EXPECT_EQ(note->text(QAccessible::Name), QStringLiteral("Sticky Note card"));
  EXPECT_EQ(note->text(QAccessible::Description), QStringLiteral("Sticky Note card, out of view"));
  EXPECT_TRUE(note->state().offscreen);

  canvas.state.selectCard(accessibleCard(1, CardKind::video, {}, {}).id, false);
  EXPECT_TRUE(video->state().selected);
  EXPECT_FALSE(note->state().selected);

  // A press selects the card, as a click does, and the one selected card has the focus.
  EXPECT_TRUE(note->state().focusable);
  ASSERT_NE(note->actionInterface(), nullptr);
  EXPECT_EQ(note->actionInterface()->actionNames(),
            (QStringList{QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::setFocusAction()}));
  note->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(note->state().selected);
  EXPECT_TRUE(note->state().focused);
  EXPECT_FALSE(video->state().selected);

  // The same element while the card lives, and none once it is gone.
  canvas.state.setCards({accessibleCard(1, CardKind::video, QStringLiteral("Renamed"), {50, 25})});
  ASSERT_EQ(root->childCount(), 1);
  EXPECT_EQ(root->child(0), video);
  EXPECT_EQ(video->text(QAccessible::Name), QStringLiteral("Renamed"));
  canvas.state.setCards({});
  EXPECT_EQ(root->childCount(), 0);
}

TEST(CanvasCardsAccessibility, WhileInputsArePickedEachCardTellsItsPickAndTogglesIt) {
  AccessibleCanvas canvas;
  const CanvasCard image = accessibleCard(1, CardKind::image, QStringLiteral("Still"), {50, 25});
  const CanvasCard audio = accessibleCard(2, CardKind::audio, QStringLiteral("Voice"), {200, 25});
  canvas.state.setCards({image, audio});
  QAccessibleInterface* root = canvas.element();
  ASSERT_NE(root, nullptr);
  QAccessibleInterface* imageElement = root->child(0);
  QAccessibleInterface* audioElement = root->child(1);
  ASSERT_NE(imageElement->actionInterface(), nullptr);

  // Without a pick the cards neither tell a pick nor offer its action.
  EXPECT_TRUE(imageElement->text(QAccessible::Value).isEmpty());
  EXPECT_FALSE(imageElement->actionInterface()->actionNames().contains(QStringLiteral("Toggle input pick")));

  InputSelectionMode picking;
  picking.acceptedInputKinds = {CardKind::image};
  picking.imageCapacity = 1;
  canvas.state.setInputSelection(picking);
  EXPECT_EQ(imageElement->text(QAccessible::Value), QStringLiteral("Not picked as input"));
  EXPECT_EQ(imageElement->actionInterface()->actionNames(), QStringList{QStringLiteral("Toggle input pick")});

  imageElement->actionInterface()->doAction(QStringLiteral("Toggle input pick"));
  EXPECT_EQ(canvas.state.inputSelection()->picked, QList<QUuid>{image.id});
  EXPECT_EQ(imageElement->text(QAccessible::Value), QStringLiteral("Picked as input"));

  // A card the pick does not take stays unpicked, and the pick announces no change for it.
  int announcements = 0;
  QObject::connect(&canvas.state, &CanvasState::inputSelectionChanged, [&] { ++announcements; });
  audioElement->actionInterface()->doAction(QStringLiteral("Toggle input pick"));
  EXPECT_EQ(canvas.state.inputSelection()->picked, QList<QUuid>{image.id});
  EXPECT_EQ(audioElement->text(QAccessible::Value), QStringLiteral("Not picked as input"));
  EXPECT_EQ(announcements, 0);

  imageElement->actionInterface()->doAction(QStringLiteral("Toggle input pick"));
  EXPECT_TRUE(canvas.state.inputSelection()->picked.isEmpty());
  EXPECT_EQ(announcements, 1);
}

}  // namespace
}  // namespace vorn
