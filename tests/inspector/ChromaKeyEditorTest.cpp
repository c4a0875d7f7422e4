/*
 * Drives the chroma key editor in a shown window and watches what leaves it: values written to the
 * stored parameter bag, and pick or matte requests sent to the host. Requests go through functions
 * placed in the window's environment, so a test installs them after it builds the editor and
 * before it clicks. The functions append to a string list owned by the test, which makes the order
 * and number of requests comparable. The last test leaves the shown window aside and asks the
 * editor factory for several modifier kinds.
 */
#include "VisualEditorTestSupport.h"

#include "design/controls/ColorSwatch.h"
#include "inspector/InspectorEnvironment.h"
#include "inspector/modifiers/ModifierEditorFactory.h"
#include "inspector/modifiers/clip/ChromaKeyModifierView.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

namespace vorn::inspector {
namespace {

using testing::bagOf;
using testing::num;
using ChromaEditor = testing::ShownEditor<ChromaKeyModifierView>;

// Puts both chroma key requesters into the editor's window; each call is recorded in `calls`.
void installChromaRequesters(ChromaEditor& editor, QStringList& calls) {
  // Both lambdas compare the id they receive with this one. A request about any other modifier is
  // recorded with a question mark and so fails the comparisons that expect plain entries.
  const QUuid id = editor.stored.modifier.id;
  VornFoundation::ViewEnvironment::set(editor.window.get(), InspectorEnvironment::chromaKeyEyedropperRequester,
                                       std::function<void(const QUuid&)>([&calls, id](const QUuid& asked) {
                                         calls << (asked == id ? QStringLiteral("pick") : QStringLiteral("pick?"));
                                       }));
  VornFoundation::ViewEnvironment::set(editor.window.get(), InspectorEnvironment::chromaKeyMatteRequester,
                                       std::function<void(const QUuid&, bool)>([&calls, id](const QUuid& asked, bool matte) {
                                         calls << (asked == id ? QStringLiteral("matte:") : QStringLiteral("matte?:")) +
                                                      (matte ? QStringLiteral("on") : QStringLiteral("off"));
                                       }));
}

TEST(ChromaKeyEditorTest, AnUnsetKeyShowsTheUnsetSwatchAndBothPickControlsStartAPick) {
  // The bag holds a tolerance but no keyColor, which is what makes the key unset.
  ChromaEditor editor(QStringLiteral("filter.chromaKey"), bagOf({{"tolerance", num(0.4)}}));
  QStringList calls;
  installChromaRequesters(editor, calls);
  auto* swatch = editor.find<VornFoundation::ColorSwatchButton>(QStringLiteral("inspector-chroma-swatch"));
  ASSERT_NE(swatch, nullptr);
  EXPECT_FALSE(swatch->options().color.has_value());
  EXPECT_EQ(VornFoundation::ColorSwatch::accessibilityLabel(swatch->options()), QStringLiteral("No key color"));

  editor.click(QStringLiteral("inspector-chroma-swatch"));
  editor.click(QStringLiteral("inspector-chroma-pick"));
  EXPECT_EQ(calls, (QStringList{"pick", "pick"}));
  // Picking only asks the host. The editor stores no colour of its own, so both clicks leave the
  // bag untouched.
  EXPECT_TRUE(editor.stored.writes.isEmpty());

  // The host writes the picked colour; the editor shows it once it re-reads.
  editor.stored.modifier.parameters.setValue(QStringLiteral("keyColor"),
                                             ModifierValue::makeColor(ModifierColor{0, 1, 0, 1}));
  editor.view->refresh();
  // The components 0, 1, 0 on a scale of 0 to 1 become 00, FF, 00 in the label; the fourth
  // component does not appear in it.
  EXPECT_EQ(VornFoundation::ColorSwatch::accessibilityLabel(swatch->options()), QStringLiteral("Key color #00FF00"));
}

TEST(ChromaKeyEditorTest, WithoutRequestersNothingLeavesTheEditorButTheSegmentsStillSwitch) {
  ChromaEditor editor(QStringLiteral("filter.chromaKey"), {});
  for (const char* name : {"inspector-chroma-swatch", "inspector-chroma-pick", "inspector-chroma-view-matte"})
    editor.click(QString::fromLatin1(name));
  // The segment changes the view's own state even when there is no host function to tell about it.
  EXPECT_TRUE(editor.view->isMatteShown());
  editor.click(QStringLiteral("inspector-chroma-view-composite"));
  EXPECT_FALSE(editor.view->isMatteShown());
  EXPECT_TRUE(editor.stored.events.isEmpty());
}

TEST(ChromaKeyEditorTest, StrengthsReadTheirDefaultsForOtherValueCasesAndAreReplacedByDoubles) {
  struct Case {
    const char* identifier;
    const char* key;
    ModifierValue stored;
    const char* shown;
  };
  // Only a stored double counts as a strength. The integer 1 falls back to the default 25% and the
  // string "0.9" to 10%, while the double 0.3 reads as 30%. Doubles outside 0 to 1 are displayed
  // as they stand, so 1.5 gives 150% and -0.2 gives -20%.
  const Case cases[] = {
      {"inspector-chroma-tolerance", "tolerance", ModifierValue::makeInt(1), "25%"},
      {"inspector-chroma-softness", "softness", ModifierValue::makeString(QStringLiteral("0.9")), "10%"},
      {"inspector-chroma-spill", "spill", num(0.3), "30%"},
      {"inspector-chroma-tolerance", "tolerance", num(1.5), "150%"},
      {"inspector-chroma-spill", "spill", num(-0.2), "-20%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identifier);
    ChromaEditor editor(QStringLiteral("filter.chromaKey"),
                        bagOf({{c.key, c.stored}, {"keyColor", ModifierValue::makeColor(ModifierColor{0, 1, 0, 1})}}));
    auto* slider = editor.find<VornFoundation::Property::PropertySlider>(QString::fromLatin1(c.identifier));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->valueText(), QString::fromLatin1(c.shown));
  }

  // Starts again from an integer tolerance, which the slider ignores when reading, to show that a
  // drag replaces it with a double under the same key.
  ChromaEditor editor(QStringLiteral("filter.chromaKey"),
                      bagOf({{"tolerance", ModifierValue::makeInt(1)},
                             {"keyColor", ModifierValue::makeColor(ModifierColor{0, 1, 0, 1})}}));
  testing::dragSlider(
      editor.find<VornFoundation::Property::PropertySlider>(QStringLiteral("inspector-chroma-tolerance")), 0.6);
  ASSERT_FALSE(editor.stored.writes.isEmpty());
  const std::optional<ModifierValue> written = editor.bag().value(QStringLiteral("tolerance"));
  // A value from doubleValue() proves that the stored case changed from integer to double. The
  // assertion also has to stop the test here, because the next line dereferences it.
  ASSERT_TRUE(written && written->doubleValue());
  // The drag need not land exactly on 0.6; 0.59 and 0.61 both pass.
  EXPECT_NEAR(*written->doubleValue(), 0.6, 0.011);
  EXPECT_EQ(editor.bag().value(QStringLiteral("keyColor")), ModifierValue::makeColor(ModifierColor{0, 1, 0, 1}));
}

TEST(ChromaKeyEditorTest, TheMatteIsRequestedOnceAndTurnedOffWhenTheEditorLeaves) {
  // The ways in which the matte stops being shown: choosing the other segment, hiding the view and
  // deleting the view.
  enum class Leave { composite, hide, destroy };
  for (Leave leave : {Leave::composite, Leave::hide, Leave::destroy}) {
    SCOPED_TRACE(int(leave));
    // Declared before the editor so that the list is still alive when the editor's teardown sends
    // its last request.
    QStringList calls;
    // Held by pointer so that the test can end the editor's life at a chosen moment and still
    // inspect the calls afterwards.
    auto editor = std::make_unique<ChromaEditor>(QStringLiteral("filter.chromaKey"), ModifierParameterBag{});
    installChromaRequesters(*editor, calls);
    // Composite is already the current view, so this click must not send a "matte:off".
    editor->click(QStringLiteral("inspector-chroma-view-composite"));
    editor->click(QStringLiteral("inspector-chroma-view-matte"));
    // The second click meets a segment that is already selected and must not repeat the request.
    editor->click(QStringLiteral("inspector-chroma-view-matte"));
    EXPECT_EQ(calls, QStringList{"matte:on"});
    switch (leave) {
      case Leave::composite:
        editor->click(QStringLiteral("inspector-chroma-view-composite"));
        break;
      case Leave::hide:
        editor->view->hide();
        break;
      case Leave::destroy:
        // The view must not be used after this branch. Qt detaches a deleted widget from its
        // parent, so the window does not delete it a second time.
        delete editor->view;
        break;
    }
    EXPECT_EQ(calls, (QStringList{"matte:on", "matte:off"}));
    // Tearing down the rest must not switch the matte off again. In the composite and hide cases
    // the view has already sent its "matte:off" before it is destroyed here.
    editor.reset();
    EXPECT_EQ(calls, (QStringList{"matte:on", "matte:off"}));
  }
}

TEST(ChromaKeyEditorTest, APressedSelectedSegmentFadesAsOneLayer) {
  ChromaEditor editor(QStringLiteral("filter.chromaKey"), {});
  auto* segment = editor.find<QAbstractButton>(QStringLiteral("inspector-chroma-view-composite"));
  ASSERT_NE(segment, nullptr);
  // Paints the segment onto a transparent picture and returns the highest alpha found. Passing
  // DrawChildren alone leaves out the window background, which would otherwise add to the measured
  // alpha.
  const auto strongest = [segment] {
    QImage picture(segment->size(), QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    segment->render(&picture, {}, {}, QWidget::DrawChildren);
    int alpha = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) alpha = std::max(alpha, qAlpha(picture.pixel(x, y)));
    return alpha;
  };
  const int resting = strongest();
  segment->setDown(true);
  // Makes sure that the resting segment is nearly opaque, so that the ratio below has a meaningful
  // base.
  ASSERT_GT(resting, 200);
  // The whole segment fades to 0.76, so a resting alpha of 255 drops to about 194. Fading the fill
  // and the label separately would let them add up where they overlap: two layers at 0.76 give 1 -
  // 0.24 * 0.24, about 0.94.
  EXPECT_NEAR(double(strongest()) / resting, 0.76, 0.015);
}

TEST(ChromaKeyEditorTest, TheFactoryMakesTheEditorsOfTheClipKinds) {
  for (const char* kind : {"filter.chromaKey", "video.fps", "transition.fade", "video.handheld", "video.lut",
                           "video.opacity", "video.speed"}) {
    SCOPED_TRACE(kind);
    testing::CountingModifier stored(QString::fromLatin1(kind));
    EXPECT_TRUE(ModifierEditorFactory::hasEditor(stored.modifier.kindID));
    // The widget is made without a parent, so the pointer owns it. It is declared after the
    // modifier it is bound to and is therefore destroyed first.
    std::unique_ptr<QWidget> editor(ModifierEditorFactory::make(stored.modifier.kindID, stored.binding()));
    EXPECT_NE(editor, nullptr);
  }
}

}  // namespace
}  // namespace vorn::inspector
