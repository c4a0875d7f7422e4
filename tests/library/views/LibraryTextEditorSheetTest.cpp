/*
 * Checks the sheet in which a text snippet is named and written, and the trimming its saved texts
 * show. The fixture's callbacks count the cancels and collect each saved name and body, so a test
 * sees exactly what the sheet handed to its owner. The save button's accessible value tells
 * whether the texts can be saved, and a click while one is missing calls nothing.
 */
#include "LibraryViewsFixture.h"

#include "design/controls/ActionButton.h"
#include "design/inputs/MultilineEditor.h"
#include "library/views/LibraryScreenChrome.h"
#include "library/views/LibraryTextEditorSheet.h"

#include <QAccessible>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace vorn::test {
namespace {

class LibrarySnippetSheet : public LibraryViewsFixture {
 protected:
  // The callbacks write into this fixture, so the sheet must not call them once the test is over.
  // Without arguments both texts start empty.
  LibraryTextEditorSheet* makeSheet(const QString& name = {}, const QString& body = {}) {
    LibraryTextEditorSheet::Options options;
    options.onCancel = [this] { ++cancels; };
    options.onSave = [this](const QString& savedName, const QString& savedBody) {
      saves.append({savedName, savedBody});
    };
    options.name = name;
    options.snippetBody = body;
    return place(new LibraryTextEditorSheet(std::move(options)));
  }
  static QString saveValue(LibraryTextEditorSheet* sheet) {
    return QAccessible::queryAccessibleInterface(sheet->saveButton())->text(QAccessible::Value);
  }

  int cancels = 0;
  // One entry for each onSave call, so the size also shows a save that ran twice.
  QList<QPair<QString, QString>> saves;
};

TEST(LibrarySnippetTrimming, TakesSpacesAndTabsButKeepsLineBreaks) {
  struct Case {
    QString text;
    QString trimmed;
  };
  // Only the ends are trimmed, and a line break ends the trimming: in "\tbody \n" the tab goes,
  // but the space before the break stays. The no-break, em and ideographic spaces count as spaces
  // too. QString::trimmed() would not do, as it takes line breaks as well.
  const std::vector<Case> cases = {
      {QStringLiteral("  word  "), QStringLiteral("word")},
      {QStringLiteral("\tbody \n"), QStringLiteral("body \n")},
      {QStringLiteral("\n\n"), QStringLiteral("\n\n")},
      {QStringLiteral("\u00a0\u2003x\u3000"), QStringLiteral("x")},
      {QStringLiteral(" \t "), QString()},
  };
  for (const Case& one : cases) {
    EXPECT_EQ(LibraryChrome::trimmedSpacesAndTabs(one.text), one.trimmed) << one.text.toStdString();
  }
}

TEST_F(LibrarySnippetSheet, SavesOnlyNonBlankTextsTrimmedAndSaysSo) {
  struct Case {
    QString name;
    QString body;
    bool saves;
    QString savedName;
    QString savedBody;
  };
  // Whether a text is blank is judged after trimming: three spaces leave nothing and are refused,
  // while a body of two line breaks survives and is saved unchanged.
  const std::vector<Case> cases = {
      {QStringLiteral("   "), QStringLiteral("body"), false, {}, {}},
      {QStringLiteral("Name"), QString(), false, {}, {}},
      {QStringLiteral("Name"), QStringLiteral("\n\n"), true, QStringLiteral("Name"), QStringLiteral("\n\n")},
      {QStringLiteral("  word  "), QStringLiteral("\tbody \n"), true, QStringLiteral("word"),
       QStringLiteral("body \n")},
  };
  for (const Case& one : cases) {
    // All rounds share the list, so it is emptied for the size below to count this round's save
    // alone.
    saves.clear();
    LibraryTextEditorSheet* sheet = makeSheet(one.name, one.body);
    EXPECT_EQ(saveValue(sheet), one.saves ? QStringLiteral("Ready to save") : QStringLiteral("Name and body required"));
    // Save stays enabled whatever the texts hold.
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    clickCentre(sheet->saveButton());
    // Stops before first() would be called on an empty list.
    ASSERT_EQ(saves.size(), one.saves ? 1 : 0) << one.name.toStdString();
    if (one.saves) {
      EXPECT_EQ(saves.first().first, one.savedName);
      EXPECT_EQ(saves.first().second, one.savedBody);
    }
    // Each round makes its own sheet; the old one goes first, so that only one is there to be
    // clicked.
    delete sheet;
  }
}

TEST_F(LibrarySnippetSheet, TypingUpdatesTheValueAndReturnNeverSaves) {
  LibraryTextEditorSheet* sheet = makeSheet();
  EXPECT_EQ(sheet->objectName(), QStringLiteral("library.textSnippet.sheet"));
  EXPECT_EQ(sheet->nameField()->objectName(), QStringLiteral("library.textSnippet.name"));
  EXPECT_EQ(sheet->nameField()->placeholderText(), QStringLiteral("Untitled snippet"));
  EXPECT_EQ(sheet->bodyEditor()->objectName(), QStringLiteral("library.textSnippet.body"));
  EXPECT_EQ(sheet->cancelButton()->objectName(), QStringLiteral("library.textSnippet.cancel"));
  EXPECT_EQ(sheet->saveButton()->objectName(), QStringLiteral("library.textSnippet.save"));

  sheet->nameField()->setFocus();
  QTest::keyClicks(sheet->nameField(), QStringLiteral("Intro"));
  // The keys have to go to the inner editor, as bodyEditor() is the control around it that carries
  // the object name.
  sheet->bodyEditor()->editor()->setFocus();
  QTest::keyClicks(sheet->bodyEditor()->editor(), QStringLiteral("Hello"));
  EXPECT_EQ(sheet->name(), QStringLiteral("Intro"));
  EXPECT_EQ(sheet->snippetBody(), QStringLiteral("Hello"));
  EXPECT_EQ(saveValue(sheet), QStringLiteral("Ready to save"));

  // Both texts are filled by now, so an empty list shows that Return does not save, not that the
  // sheet refused a blank text.
  sheet->nameField()->setFocus();
  QTest::keyClick(sheet->nameField(), Qt::Key_Return);
  EXPECT_TRUE(saves.isEmpty());
}

TEST_F(LibrarySnippetSheet, CancelNeverSaves) {
  // Both texts could be saved, so only the choice of button keeps saves empty.
  LibraryTextEditorSheet* sheet = makeSheet(QStringLiteral("Name"), QStringLiteral("Body"));
  clickCentre(sheet->cancelButton());
  EXPECT_EQ(cancels, 1);
  EXPECT_TRUE(saves.isEmpty());
}

}  // namespace
}  // namespace vorn::test
