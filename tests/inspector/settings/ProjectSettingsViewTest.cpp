/*
 * Checks the settings page's sections against a real editor working on a project bundle. A test
 * prepares the project, opens it, shows one section or the whole view, and reads rows back by
 * their label through valueOf() and detailOf(). Calling open() carries the load to its end, while
 * makeEditor() alone leaves the editor loading, which the status and read-only tests rely on.
 * Choices made in a section go to the editor, and the same widgets must then show what the editor
 * holds, also after an undo.
 */
#include "ProjectSettingsTestSupport.h"

#include "design/controls/SegmentedControl.h"
#include "design/overlay/PopupPicker.h"
#include "editor/CanvasState.h"
#include "inspector/editors/ProjectSettingsFacts.h"
#include "inspector/editors/ProjectSettingsView.h"
#include "storage/HistoryStore.h"
#include "support/TestUuid.h"

#include <QAbstractButton>
#include <QTest>
#include <QTimeZone>

namespace vorn::inspector::testing {
namespace {

using ProjectSettingsPageTest = ProjectSettingsFixture;

TEST_F(ProjectSettingsPageTest, InformationShowsTheOpenProject) {
  Project project = sampleProject();
  project.tone = Project::ProjectTone::ember;
  project.revisionID = QUuid::fromString(QStringLiteral("0badc0de-1111-4000-8000-000000000002"));
  writeBundle(project);
  // The steps of open() are done by hand here because it takes only a project, and this test needs
  // a stub whose tone differs from the one in the bundle.
  ProjectStub stub = stubFor(project);
  stub.tone = Project::ProjectTone::grove;  // the listed project's tone wins over the loaded one
  makeEditor(stub);
  editor->startInitialLoad();
  scheduler->advance(std::chrono::milliseconds(400));
  show<ProjectSettingsView>(*editor, ProjectSettingsServices{});

  EXPECT_EQ(valueOf("Name"), "Sample");
  EXPECT_EQ(valueOf("Tone"), "Grove");
  EXPECT_EQ(window->findChild<ProjectSettingsDot*>("project-settings-tone-dot")->color(),
            ProjectSettingsFacts::toneAppearance(Project::ProjectTone::grove).color);
  EXPECT_EQ(valueOf("Short ID"), "S-0001");
  // SetUp makes the C locale the default, so the page's date matches a text formatted in the C
  // locale explicitly.
  EXPECT_EQ(valueOf("Created"), ProjectSettingsFacts::dateTimeText(project.createdAt, QLocale::c()));
  EXPECT_EQ(valueOf("Revision"), "0BADC0DE");
  // Reading migrates the project to the current schema.
  EXPECT_EQ(detailOf("Revision"), QStringLiteral("Schema v%1").arg(Project::currentSchemaVersion));
  EXPECT_EQ(valueOf("Status"), "Ready");
  EXPECT_EQ(detailOf("Status"), "Local editor features available");
}

TEST_F(ProjectSettingsPageTest, StatusFollowsTheLoad) {
  Project project = sampleProject();
  writeBundle(project);
  makeEditor(stubFor(project));
  // Shown once, before the load starts. The later checks read the same view, so they pass only if
  // it follows the editor by itself.
  show<ProjectSettingsView>(*editor, ProjectSettingsServices{});
  // An editor counts as loading from the moment it is made, even before startInitialLoad().
  EXPECT_EQ(valueOf("Status"), "Opening");
  EXPECT_EQ(detailOf("Status"), "Preparing workspace");

  editor->startInitialLoad();
  scheduler->advance(std::chrono::milliseconds(400));
  ASSERT_FALSE(editor->isLoadingProject());
  EXPECT_EQ(valueOf("Status"), "Ready");
}

TEST_F(ProjectSettingsPageTest, LoadIssueShowsTheMessage) {
  Project project = sampleProject();
  writeBundle(project);
  // The damage has to come after writeBundle(), which writes a valid bundle, and before the editor
  // reads it. The test calls openEditor() directly because open() would write the bundle anew.
  QFile json(bundlePath + QStringLiteral("/project.json"));
  ASSERT_TRUE(json.open(QIODevice::WriteOnly | QIODevice::Truncate));
  json.write("{ damaged");
  // Closing flushes the text to disk, so the editor finds the damaged content and not an empty
  // file.
  json.close();
  openEditor(project);
  show<ProjectSettingsView>(*editor, ProjectSettingsServices{});
  EXPECT_EQ(valueOf("Status"), "Load issue");
  // Compared with the editor's own message, so its wording may change without breaking the test.
  EXPECT_EQ(detailOf("Status"), *editor->projectLoadErrorMessage());
}

TEST_F(ProjectSettingsPageTest, MasteringShowsTimelineFactsAndOutputSize) {
  // projectSized() sets the size on both the project and its timeline settings. Further changes
  // must be made before open(), which writes the project to disk.
  Project project = projectSized(1080, 1920);
  project.timeline.settings.frameRate = FrameRate::fps25;
  project.timeline.settings.bitDepth = 10;
  open(project);
  show<ProjectMasteringSettingsSection>(*editor);
  EXPECT_EQ(valueOf("Frame rate"), "25 fps");
  EXPECT_EQ(valueOf("Bit depth"), "10-bit");
  EXPECT_EQ(valueOf("Output size"), QStringLiteral("1080 \u00D7 1920"));
  EXPECT_EQ(detailOf("Output size"), "9:16 Portrait");
  EXPECT_EQ(valueOf("Mastering edits"), "Read-only");
}

// 1000 x 1000 is square but not a known size, so the picker falls back to 16:9.
TEST_F(ProjectSettingsPageTest, FormatControlsShowTheProjectSize) {
  struct Case {
    qint64 width, height;
    QString aspect, tier;
  };
  const Case cases[] = {
      {1920, 1080, "16:9", "1080p"}, {1080, 1920, "9:16", "1080p"}, {2560, 1440, "16:9", "2K"},
      {1440, 2560, "9:16", "2K"},    {1000, 1000, "16:9", "1080p"}, {1080, 1350, "4:5", "1080p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.width).arg(c.height).toStdString());
    open(projectSized(c.width, c.height));
    auto* format = show<ProjectFormatSettingsSection>(*editor);
    EXPECT_EQ(format->aspect()->picker()->displayText(), c.aspect);
    VornFoundation::SegmentedControl* tiers = format->resolution()->control();
    EXPECT_EQ(tiers->options().segments.at(tiers->selectedIndex()).label, c.tier);
    // The window goes first because its section works on the editor; the next row then builds both
    // anew.
    window.reset();
    editor.reset();
  }
}

TEST_F(ProjectSettingsPageTest, ChoicesChangeTheSizeAsOneUndoStepEach) {
  open(projectSized(1920, 1080));
  auto* format = show<ProjectFormatSettingsSection>(*editor);
  // Counts are compared with the value read after opening, so the test does not depend on how many
  // steps the history starts with.
  const auto undoCount = [&] { return editor->historyStore().undoCount(); };
  const qsizetype before = undoCount();

  format->aspect()->choose(AspectRatioPreset::classic);
  EXPECT_EQ(editor->fullProject().resolution, (ProjectResolution{1440, 1080}));
  // The size is kept twice, in the project and in the timeline settings, and one choice must
  // change both.
  EXPECT_EQ(editor->timelineState().timeline().settings.resolution,
            (Timeline::TimelineSettings::Resolution{1440, 1080}));
  EXPECT_EQ(format->aspect()->picker()->displayText(), "4:3");
  EXPECT_EQ(undoCount(), before + 1);

  // The tier that yields the current size changes nothing.
  format->resolution()->choose(ResolutionTier::p1080);
  format->aspect()->choose(AspectRatioPreset::classic);
  // Neither call adds a step: 1440 x 1080 already has a shorter side of 1080 and a 4:3 shape.
  EXPECT_EQ(undoCount(), before + 1);

  // A click on the 4K segment keeps the 4:3 shape.
  VornFoundation::SegmentedControl* tiers = format->resolution()->control();
  // The segment is taken by position, so adding or reordering tiers before it would make the test
  // click another one.
  QAbstractButton* fourK = tiers->segmentButtons().at(4);
  QTest::mouseClick(fourK, Qt::LeftButton, {}, fourK->rect().center());
  // The shorter side goes from 1080 to 2160, twice as much, so the width goes from 1440 to 2880.
  EXPECT_EQ(editor->fullProject().resolution, (ProjectResolution{2880, 2160}));
  EXPECT_EQ(undoCount(), before + 2);

  // Each undo takes back one choice: first the tier, then the aspect. The section is not rebuilt,
  // so the labels also show that it follows the editor.
  editor->undo();
  EXPECT_EQ(editor->fullProject().resolution, (ProjectResolution{1440, 1080}));
  EXPECT_EQ(tiers->options().segments.at(tiers->selectedIndex()).label, "1080p");
  editor->undo();
  EXPECT_EQ(editor->fullProject().resolution, (ProjectResolution{1920, 1080}));
  EXPECT_EQ(format->aspect()->picker()->displayText(), "16:9");
}

TEST_F(ProjectSettingsPageTest, TierKeepsAPortraitShape) {
  open(projectSized(1080, 1350));
  auto* format = show<ProjectFormatSettingsSection>(*editor);
  format->resolution()->choose(ResolutionTier::p1440);
  // The longer side is 1.25 times the shorter one before and after: 1350 / 1080 and 1800 / 1440.
  // The picker therefore stays at 4:5.
  EXPECT_EQ(editor->fullProject().resolution, (ProjectResolution{1440, 1800}));
  EXPECT_EQ(format->aspect()->picker()->displayText(), "4:5");
}

TEST_F(ProjectSettingsPageTest, ReadOnlyProjectRefusesTheChange) {
  Project project = sampleProject();
  writeBundle(project);
  makeEditor(stubFor(project));  // still loading: edits are refused
  auto* format = show<ProjectFormatSettingsSection>(*editor);
  format->aspect()->choose(AspectRatioPreset::square);
  EXPECT_EQ(editor->fullProject().resolution, (ProjectResolution{1920, 1080}));
  // The picker must go back to the project's shape and not keep showing the refused square.
  EXPECT_EQ(format->aspect()->picker()->displayText(), "16:9");
}

TEST_F(ProjectSettingsPageTest, AIContextFollowsTheCanvas) {
  Project project = projectSized(1080, 1080);
  // The sample's own cards are removed so that the counts start from nothing.
  project.canvas.cards.clear();
  open(project);
  // The lookup changes the ID to upper case, so "NOTES" below proves that the section used it.
  show<ProjectAIContextSettingsSection>(*editor, [](const QString& id) { return id.toUpper(); });
  EXPECT_EQ(valueOf("Aspect default"), "1:1 Square");
  EXPECT_EQ(detailOf("Aspect default"), QStringLiteral("1080 \u00D7 1080"));
  EXPECT_EQ(valueOf("Generated cards"), "0");
  EXPECT_EQ(valueOf("Recent output"), "None");
  EXPECT_EQ(detailOf("Recent output"), "No generated canvas cards found");
  EXPECT_EQ(valueOf("AI defaults"), "Read-only");

  CanvasCard note;
  note.id = vorn::test::uuid(70);
  note.kind = CardKind::stickyNote;
  note.label = QStringLiteral("Idea");
  note.worldSize = {200, 200};
  // The card is complete and still holds a request: it counts as done, and the request supplies
  // the model name.
  note.metadata.generationPhase = CanvasCardMetadata::GenerationPhase::complete();
  GenerationRequest request;
  request.model = QStringLiteral("notes");
  note.metadata.pendingRequest = request;
  note.metadata.generationFinishedAt = QDateTime(QDate(2025, 5, 1), QTime(8, 0), QTimeZone::utc());
  // Setting the cards is the only trigger; the section already on show has to pick up the change.
  editor->canvasState().setCards({note});
  EXPECT_EQ(valueOf("Generated cards"), QStringLiteral("1 total \u00B7 1 done"));
  EXPECT_EQ(valueOf("Recent output"), QStringLiteral("Note \u00B7 Idea"));
  EXPECT_EQ(detailOf("Recent output"),
            QStringLiteral("NOTES \u00B7 ") + ProjectSettingsFacts::dateTimeText(*note.metadata.generationFinishedAt));
}

TEST_F(ProjectSettingsPageTest, LongValuesAreCutInTheMiddleAndStaySelectable) {
  // The value has 63 characters, too many for the pill, and ends in "END" so that the kept tail
  // can be recognised.
  ProjectSettingsReadOnlyRow row(QStringLiteral("Short ID"), QString(60, QLatin1Char('x')) + QStringLiteral("END"),
                                 std::nullopt, std::nullopt, false);
  row.resize(320, row.sizeHint().height());
  row.show();
  ProjectSettingsValueText* text = row.valueText();
  // The parent of the text is the pill, whose width is capped however long the value is.
  EXPECT_LE(text->parentWidget()->width(), ProjectSettingsReadOnlyRow::kMaximumPillWidth);
  // text() is the shortened form on screen, with an ellipsis inside and the tail kept, while
  // value() still returns all 63 characters.
  EXPECT_TRUE(text->text().contains(QChar(0x2026)));
  EXPECT_TRUE(text->text().endsWith(QStringLiteral("END")));
  EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_EQ(row.value(), QString(60, QLatin1Char('x')) + QStringLiteral("END"));
}

}  // namespace
}  // namespace vorn::inspector::testing
