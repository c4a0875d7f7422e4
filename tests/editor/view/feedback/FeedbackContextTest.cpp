/*
 * Checks the JSON that goes along with feedback from the editor and from the projects list, and
 * the fallback used for version text. Fixed system facts go in and the same literals are expected
 * back, so each case differs only in the surface and its own members. The editor cases open a
 * stored project through the fixture, change its state and only then build the context, because
 * the returned object is a value that later changes do not reach. Whole objects are compared where
 * an unexpected extra member should fail the case.
 */
#include "editor/support/FeedbackContext.h"

#include "EditorStateFixture.h"
#include "support/TestUuid.h"

#include <QJsonDocument>
#include <QVariant>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using test::uuid;

// The literals in expectedSystemMembers repeat these values, so both have to change together.
const FeedbackSystemFacts kFeedbackSystem{QStringLiteral("1.4.0"), QStringLiteral("812"),
                                          QStringLiteral("Debian GNU/Linux 12 (bookworm)"), QStringLiteral("de_DE"),
                                          QStringLiteral("Europe/Berlin")};

// Members shared by both surfaces. The source is the same for either one and does not follow the
// osVersion fact.
QJsonObject expectedSystemMembers(const QString& surface) {
  return {{QStringLiteral("source"), QStringLiteral("macos_app")},
          {QStringLiteral("surface"), surface},
          {QStringLiteral("appVersion"), QStringLiteral("1.4.0")},
          {QStringLiteral("buildNumber"), QStringLiteral("812")},
          {QStringLiteral("osVersion"), QStringLiteral("Debian GNU/Linux 12 (bookworm)")},
          {QStringLiteral("locale"), QStringLiteral("de_DE")},
          {QStringLiteral("timezone"), QStringLiteral("Europe/Berlin")}};
}

// Compares two JSON objects member by member, so a failure names the member and the kinds differ loudly.
void expectSameMembers(const QJsonObject& actual, const QJsonObject& expected, const std::string& where = {}) {
  // QJsonObject hands out its keys sorted, so insertion order plays no part. This line also
  // catches extra members in actual, which the loop over the expected keys would pass by.
  EXPECT_EQ(actual.keys(), expected.keys()) << where;
  for (const QString& key : expected.keys()) {
    const QJsonValue a = actual.value(key);
    const QJsonValue e = expected.value(key);
    EXPECT_EQ(a.type(), e.type()) << where << key.toStdString();
    if (e.isObject()) {
      // The path grows with each level, so a nested mismatch reads like "project.isEdited".
      expectSameMembers(a.toObject(), e.toObject(), where + key.toStdString() + ".");
    } else {
      // QJsonDocument takes an object or an array, so a lone value is wrapped in an object to be
      // printed.
      EXPECT_EQ(a, e) << where << key.toStdString() << ": "
                      << QJsonDocument(QJsonObject{{key, a}}).toJson(QJsonDocument::Compact).toStdString();
    }
  }
}

class FeedbackContextTest : public test::EditorStateFixture {
 protected:
  // Writes the project to its bundle before opening it. The second card lets a case select more
  // than one, and 30 frames a second fixes the last two digits of the timecode.
  EditorState& openAtThirtyFrames() {
    Project project = sampleProject();
    project.timeline.settings.frameRate = FrameRate::fps30;
    CanvasCard second = project.canvas.cards.first();
    // A copy keeps the first card's id, and a selection made by id could not tell the two apart.
    second.id = uuid(11);
    second.worldPosition = {600, 0};
    project.canvas.cards.append(second);
    writeBundle(project);
    return openEditor(project);
  }
};

TEST_F(FeedbackContextTest, AFreshProjectWithNothingSelected) {
  EditorState& state = openAtThirtyFrames();
  QJsonObject expected = expectedSystemMembers(QStringLiteral("editor"));
  expected.insert(QStringLiteral("project"),
                  QJsonObject{{QStringLiteral("id"), QStringLiteral("00000000-0000-4000-8000-000000000001")},
                              {QStringLiteral("name"), QStringLiteral("Sample")},
                              {QStringLiteral("resolution"), QStringLiteral("1920x1080")},
                              {QStringLiteral("isEdited"), false}});
  expected.insert(QStringLiteral("editor"),
                  QJsonObject{{QStringLiteral("activeSection"), QStringLiteral("canvas")},
                              {QStringLiteral("timelineTimecode"), QStringLiteral("00:00:00:00")},
                              {QStringLiteral("selectedCanvasCardCount"), 0.0},
                              {QStringLiteral("selectedTimelineClipCount"), 0.0},
                              {QStringLiteral("inspectorTarget"), QStringLiteral("none")}});
  // Set explicitly, so the expected "canvas" does not depend on the section an editor opens in.
  state.setActiveSection(EditorSection::canvas);
  expectSameMembers(editorFeedbackContext(state, kFeedbackSystem), expected);
}

TEST_F(FeedbackContextTest, SelectionsPlayheadAndResolutionAsTheEditorHasThem) {
  EditorState& state = openAtThirtyFrames();
  state.setActiveSection(EditorSection::editor);
  state.setProjectResolution(1080, 1920);
  // 3725.5 s is 3600 + 120 + 5.5, so 1 h, 2 min and 5 s; the remaining 0.5 s at 30 frames a second
  // is frame 15, which gives 01:02:05:15.
  state.timelineState().setPlayheadTime(3725.5);
  state.canvasState().setSelectedCardIDs({uuid(kCardID), uuid(11)});

  const QJsonObject context = editorFeedbackContext(state, kFeedbackSystem);
  const QJsonObject project = context.value(QStringLiteral("project")).toObject();
  const QJsonObject editor = context.value(QStringLiteral("editor")).toObject();
  EXPECT_EQ(project.value(QStringLiteral("resolution")).toString(), QStringLiteral("1080x1920"));
  EXPECT_EQ(project.value(QStringLiteral("isEdited")), QJsonValue(true)) << "the resolution change can be undone";
  EXPECT_EQ(editor.value(QStringLiteral("activeSection")).toString(), QStringLiteral("editor"));
  EXPECT_EQ(editor.value(QStringLiteral("timelineTimecode")).toString(), QStringLiteral("01:02:05:15"));
  EXPECT_EQ(editor.value(QStringLiteral("selectedCanvasCardCount")), QJsonValue(2.0));
  // Read from the state, so this check does not settle what selecting cards does to the selected
  // clips.
  EXPECT_EQ(editor.value(QStringLiteral("selectedTimelineClipCount")),
            QJsonValue(double(state.timelineState().selectedClipIDs().size())));
  EXPECT_EQ(editor.value(QStringLiteral("inspectorTarget")).toString(), QStringLiteral("multipleCanvasCards"));

  state.timelineState().setSelectedClipIDs({uuid(kClipID)});
  // A playhead before the start is reported as zero, not as a negative timecode.
  state.timelineState().setPlayheadTime(-3);
  const QJsonObject later = editorFeedbackContext(state, kFeedbackSystem).value(QStringLiteral("editor")).toObject();
  EXPECT_EQ(later.value(QStringLiteral("selectedTimelineClipCount")), QJsonValue(1.0));
  EXPECT_EQ(later.value(QStringLiteral("timelineTimecode")).toString(), QStringLiteral("00:00:00:00"));
}

// The search counts as active only when its text holds more than white space: "  \n " gives false,
// " trailer " gives true even with no projects in the list.
TEST(FeedbackProjectsContext, ReportsTheListAndNeverASelection) {
  const struct {
    ProjectsFeedbackFacts facts;
    const char* viewMode;
    bool searchActive;
  } cases[] = {
      {{false, 12, QString()}, "grid", false},
      {{true, 3, QStringLiteral("  \n ")}, "list", false},
      {{true, 0, QStringLiteral(" trailer ")}, "list", true},
  };
  for (const auto& c : cases) {
    QJsonObject expected = expectedSystemMembers(QStringLiteral("projects"));
    expected.insert(QStringLiteral("viewMode"), QString::fromLatin1(c.viewMode));
    expected.insert(QStringLiteral("projectCount"), double(c.facts.projectCount));
    expected.insert(QStringLiteral("selectedProjectCount"), 0.0);
    expected.insert(QStringLiteral("searchActive"), c.searchActive);
    expectSameMembers(projectsFeedbackContext(c.facts, kFeedbackSystem), expected, c.viewMode);
  }
}

// The number 42 could be converted to the text "42" by QVariant, yet "unknown" is expected: the
// value has to hold a string, not merely convert to one.
TEST(FeedbackVersion, OnlyNonEmptyTextCounts) {
  const struct {
    QVariant value;
    const char* expected;
  } cases[] = {
      {QVariant(), "unknown"},
      {QVariant(QString()), "unknown"},
      {QVariant(42), "unknown"},
      {QVariant(QStringLiteral("1.2.0")), "1.2.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(feedbackVersionText(c.value), QString::fromLatin1(c.expected));
}

}  // namespace
}  // namespace vorn
