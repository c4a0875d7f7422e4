/*
 * Drives the spatial conform editor with real mouse clicks and checks what it stores, then checks
 * that the editor factory knows a list of visual kinds. The first test builds one shown editor per
 * case from a parameter bag, compares the selected segment, clicks another and reads the recorded
 * writes back. The second needs no window, because it looks only at the widget the factory returns
 * and its object name.
 */
#include "VisualEditorTestSupport.h"

#include "design/controls/SegmentedControl.h"
#include "inspector/modifiers/ModifierEditorFactory.h"
#include "inspector/modifiers/visual/SpatialConformModifierView.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

namespace vorn::inspector {
namespace {

using testing::bagOf;
using ConformEditor = testing::ShownEditor<SpatialConformModifierView>;

// A mode that is not one of the exact lowercase words shows segment 0: the integer 2 and the
// string "Fill" both do. Clicking segment 1 on the integer case replaces the number with the
// string "fill". Clicking the segment already shown for an empty bag stores nothing.
TEST(SpatialConformEditorTest, TheControlShowsTheReadModeAndEveryPickWritesItsWord) {
  const struct {
    const char* name;
    ModifierParameterBag bag;
    int shown;
    int picked;
    const char* written;  // nullptr: no write
  } cases[] = {
      {"empty, fit", {}, 0, 0, nullptr},
      {"number, fill", bagOf({{"mode", ModifierValue::makeInt(2)}}), 0, 1, "fill"},
      {"capitalised", bagOf({{"mode", ModifierValue::makeString("Fill")}}), 0, 2, "stretch"},
      {"stretch, fit", bagOf({{"mode", ModifierValue::makeString("stretch")}}), 2, 0, "fit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConformEditor editor(QStringLiteral("video.spatialConform"), c.bag);
    EXPECT_EQ(editor.view->objectName(), QStringLiteral("inspector-modifier-spatial-conform"));
    EXPECT_EQ(editor.view->control()->selectedIndex(), c.shown);
    QTest::mouseClick(editor.view->control()->segmentButtons()[c.picked], Qt::LeftButton);
    if (c.written) {
      ASSERT_EQ(editor.stored.writes.size(), 1);
      EXPECT_EQ(editor.bag().value(QStringLiteral("mode")), ModifierValue::makeString(QString::fromLatin1(c.written)));
    } else {
      EXPECT_TRUE(editor.stored.writes.isEmpty());
    }
    // This editor leaves the editing callbacks to the host.
    EXPECT_FALSE(editor.stored.events.contains(QStringLiteral("began")));
  }
}

// A null identifier means only that the editor must exist; its object name is not compared.
TEST(VisualEditorFactoryTest, EveryVisualKindHasItsEditor) {
  const struct {
    const char* kind;
    const char* identifier;
  } cases[] = {{"filter.blur", "inspector-blur"},
               {"image.brightnessContrast", "inspector-color-adjust"},
               {"image.croprotate", "inspector-crop-rotate"},
               {"image.curves", nullptr},
               {"filter.filmGrain", "inspector-film-grain"},
               {"video.spatialConform", "inspector-modifier-spatial-conform"},
               {"transform.2d", "inspector-transform"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const QString kind = QString::fromLatin1(c.kind);
    EXPECT_TRUE(ModifierEditorFactory::hasEditor(kind));
    // The kind is passed apart from the modifier, which is default-built here, so the editor must
    // cope with empty parameters. It has no parent, hence the owning pointer.
    std::unique_ptr<QWidget> editor(
        ModifierEditorFactory::make(kind, VornFoundation::Binding<Modifier>::stored(Modifier{})));
    ASSERT_NE(editor, nullptr);
    if (c.identifier) {
      EXPECT_EQ(editor->objectName(), QString::fromLatin1(c.identifier));
    }
  }
}

}  // namespace
}  // namespace vorn::inspector
