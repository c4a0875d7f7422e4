/*
 * Covers the look editor in two parts: choosing a look and its strength, and the arrival of the
 * picture that the tiles grade. Looks are edits of the parameter bag and are checked
 * synchronously. Pictures come from a provider set on the window's environment, are fetched on a
 * thread pool and are adopted later through the event loop, so those tests wait for the settled
 * signal. Until a usable frame arrives the tiles work from a built-in reference picture.
 */
#include "VisualEditorTestSupport.h"

#include "inspector/InspectorEnvironment.h"
#include "inspector/modifiers/clip/LUTModifierView.h"
#include "modifiers/clip/LUTModifier.h"

#include <QSignalSpy>

#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <future>

namespace vorn::inspector {
namespace {

using testing::bagOf;
using testing::num;
using LookEditor = testing::ShownEditor<LUTModifierView>;

LookEditor lookEditor(ModifierParameterBag bag = LUTModifier::shared().defaultParameters()) {
  return LookEditor(QStringLiteral("video.lut"), std::move(bag));
}

QStringList selectedLooks(const LookEditor& editor) {
  QStringList selected;
  for (const LUTLookTile* tile : editor.view->tiles())
    if (tile->isSelected()) selected << tile->look();
  return selected;
}

// Asks for visibility relative to the view, so the answer reflects whether the editor hides the
// slider and not the state of the window around it.
bool strengthShown(const LookEditor& editor) { return editor.view->strengthSlider()->isVisibleTo(editor.view); }

QImage flatFrame(QColor color) {
  QImage frame(64, 36, QImage::Format_ARGB32_Premultiplied);
  frame.fill(color);
  return frame;
}

void setFrameProvider(LookEditor& editor, const QString& key, std::function<QImage()> fetch) {
  // The provider answers through a future, as the pane's thumbnail caches do; here the fetch runs on the pool.
  InspectorSourceFrameProvider provider{key, [fetch = std::move(fetch)] {
                                          return QtConcurrent::run([fetch] { return std::optional<QImage>(fetch()); });
                                        }};
  // Setting the value on the window is what starts a fetch: the tests make no further call on the
  // view before they wait for the result.
  VornFoundation::ViewEnvironment::set(editor.window.get(), InspectorEnvironment::inspectorSourceFrameProvider,
                                       std::optional<InspectorSourceFrameProvider>(std::move(provider)));
}

TEST(LUTEditorTest, ANewModifierShowsOriginalWithoutAStrength) {
  LookEditor editor = lookEditor();
  EXPECT_EQ(editor.view->lookText(), QStringLiteral("Original"));
  // The stored name is "None" while the tile reads "Original", so both are checked.
  EXPECT_EQ(selectedLooks(editor), QStringList{"None"});
  EXPECT_EQ(editor.view->tiles().value(0)->text(), QStringLiteral("Original"));
  EXPECT_FALSE(strengthShown(editor));
  EXPECT_EQ(editor.view->tiles().value(5)->objectName(), QStringLiteral("inspector-lut-look-warm-shift"));
}

TEST(LUTEditorTest, ChoosingALookIsOneBracketedEditAndChoosingItAgainDoesNothing) {
  LookEditor editor = lookEditor();
  editor.click(QStringLiteral("inspector-lut-look-warm-shift"));
  EXPECT_EQ(editor.stored.events, (QStringList{"began", "write", "ended"}));
  EXPECT_EQ(editor.bag().value(QStringLiteral("lutName")), ModifierValue::makeString(QStringLiteral("Warm Shift")));
  EXPECT_EQ(editor.view->lookText(), QStringLiteral("Warm Shift"));
  EXPECT_EQ(selectedLooks(editor), QStringList{"Warm Shift"});
  ASSERT_TRUE(strengthShown(editor));
  EXPECT_EQ(editor.view->strengthSlider()->valueText(), QStringLiteral("100%"));

  // A second click on the chosen look must leave the three recorded events as they are, without
  // even an empty bracket around no change.
  editor.click(QStringLiteral("inspector-lut-look-warm-shift"));
  EXPECT_EQ(editor.stored.events.size(), 3);
}

TEST(LUTEditorTest, TheStrengthReadsAsAPercentageAndNoneHidesItButKeepsIt) {
  LookEditor editor = lookEditor(bagOf({{"lutName", ModifierValue::makeString(QStringLiteral("Clean Print"))}}));
  editor.view->strengthSlider()->options().value.set(0.4);
  EXPECT_EQ(editor.bag().value(QStringLiteral("strength")), num(0.4));
  EXPECT_EQ(editor.view->strengthSlider()->valueText(), QStringLiteral("40%"));
  EXPECT_EQ(editor.view->strengthSlider()->options().leadingEndpointLabel, QStringLiteral("Original"));
  EXPECT_EQ(editor.view->strengthSlider()->options().trailingEndpointLabel, QStringLiteral("Full"));

  // Choosing None hides the slider but leaves 0.4 in the bag, so the strength is still there when
  // another look is picked.
  editor.click(QStringLiteral("inspector-lut-look-none"));
  EXPECT_EQ(editor.bag().value(QStringLiteral("lutName")), ModifierValue::makeString(QStringLiteral("None")));
  EXPECT_EQ(editor.bag().value(QStringLiteral("strength")), num(0.4));
  EXPECT_FALSE(strengthShown(editor));

  // A stored name that belongs to no tile is shown as it stands. No tile is selected, and the
  // strength stays available because the name is not "None".
  LookEditor unknown = lookEditor(bagOf({{"lutName", ModifierValue::makeString(QStringLiteral("Teal"))}}));
  EXPECT_EQ(unknown.view->lookText(), QStringLiteral("Teal"));
  EXPECT_TRUE(selectedLooks(unknown).isEmpty());
  EXPECT_TRUE(strengthShown(unknown));
}

TEST(LUTEditorTest, TilesGradeTheReferenceUntilTheProvidersFrameArrives) {
  LookEditor editor = lookEditor();
  EXPECT_EQ(editor.view->sourceKey(), QStringLiteral("reference"));
  // Connected before the provider is set, so a quick answer cannot be missed.
  QSignalSpy settled(editor.view, &LUTModifierView::sourceFrameSettled);
  setFrameProvider(editor, QStringLiteral("clip-a"), [] { return flatFrame(Qt::red); });
  // Still the reference, even if the fetch has already finished: the result is taken up through
  // the event loop, which does not run until the wait below.
  EXPECT_EQ(editor.view->sourceKey(), QStringLiteral("reference"));
  ASSERT_TRUE(settled.wait(10000));
  EXPECT_EQ(settled.takeFirst().value(0).toBool(), true);
  EXPECT_EQ(editor.view->sourceKey(), QStringLiteral("clip-a"));
  for (const LUTLookTile* tile : editor.view->tiles()) EXPECT_EQ(tile->sourceKey(), QStringLiteral("clip-a"));

  // A provider without a frame leaves the reference picture.
  setFrameProvider(editor, QStringLiteral("clip-b"), [] { return QImage(); });
  // The earlier signal was removed with takeFirst, and this wait is for a new one. An empty
  // picture settles too, and the key goes back to the reference instead of staying at the previous
  // clip.
  ASSERT_TRUE(settled.wait(10000));
  EXPECT_EQ(editor.view->sourceKey(), QStringLiteral("reference"));
}

// Opens a gate once; a failed test still opens it on the way out so no fetch stays blocked.
struct FetchGate {
  std::promise<void> promise;
  // Initialised from the promise, so it must be declared after it.
  std::shared_future<void> opened = promise.get_future().share();
  bool open = false;
  void release() {
    // The flag lets the test and the destructor both call this; setting a promise's value a second
    // time throws.
    if (open) return;
    open = true;
    promise.set_value();
  }
  ~FetchGate() { release(); }
};

TEST(LUTEditorTest, AFrameThatArrivesAfterTheProviderChangedIsDropped) {
  FetchGate gate;
  LookEditor editor = lookEditor();
  QSignalSpy settled(editor.view, &LUTModifierView::sourceFrameSettled);
  // The fetch gets its own copy of the shared future, so the pool thread does not reach into the
  // local gate.
  std::shared_future<void> released = gate.opened;
  setFrameProvider(editor, QStringLiteral("old"), [released] {
    released.wait();
    return flatFrame(Qt::blue);
  });
  setFrameProvider(editor, QStringLiteral("new"), [] { return flatFrame(Qt::green); });
  // The old fetch is still holding its pool thread, so the first frame to settle is the new
  // provider's.
  ASSERT_TRUE(settled.wait(10000));
  EXPECT_EQ(settled.takeFirst().value(0).toBool(), true);
  EXPECT_EQ(editor.view->sourceKey(), QStringLiteral("new"));

  // Now the old frame comes in last. It settles with false, meaning it was not adopted, and the
  // key must remain "new"; without that check a slow fetch would replace the current clip's
  // picture.
  gate.release();
  ASSERT_TRUE(settled.wait(10000));
  EXPECT_EQ(settled.takeFirst().value(0).toBool(), false);
  EXPECT_EQ(editor.view->sourceKey(), QStringLiteral("new"));
}

}  // namespace
}  // namespace vorn::inspector
