#include "ApplicationEditorFixture.h"
#include "editor/EditorState.h"
#include "editor/view/EditorView.h"
#include "editor/view/EditorViewFactories.h"
#include "editor/view/canvas/EditorCanvasArea.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

namespace vorn {
namespace {

class ApplicationCompositionRoot : public test::ApplicationEditorFixture {};

// The application wires every piece and service the editor view and its canvas area can take, so neither runs on a
// default of its own nor leaves a piece out: no slot is empty and no "The editor has no …" line is written while the
// editor opens and shows both its sections.
TEST_F(ApplicationCompositionRoot, TheEditorAndItsCanvasAreaAreGivenEverySlot) {
  test::LogCapture log;
  EditorView* opened = open(project(QStringLiteral("Wired"), {Track::TrackType::video, Track::TrackType::audio}));
  ASSERT_NE(opened, nullptr);
  ASSERT_NE(canvasArea(), nullptr);
  editor()->setActiveSection(EditorSection::editor);
  QCoreApplication::processEvents();
  editor()->setActiveSection(EditorSection::canvas);
  QCoreApplication::processEvents();

  EXPECT_EQ(emptyEditorSlots(opened->factories()).join(QStringLiteral(", ")), QString());
  EXPECT_EQ(emptyEditorSlots(opened->services()).join(QStringLiteral(", ")), QString());
  EXPECT_EQ(emptyEditorSlots(canvasArea()->services()).join(QStringLiteral(", ")), QString());
  QStringList missing;
  for (const QString& line : log.messages()) {
    if (line.startsWith(QLatin1String("The editor has no"))) missing.append(line);
  }
  EXPECT_EQ(missing.join(QLatin1Char('\n')), QString());
}

}  // namespace
}  // namespace vorn
