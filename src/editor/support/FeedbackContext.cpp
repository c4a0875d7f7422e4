/*
 * Assembles the JSON context sent with feedback from the editor and from the projects screen. Both
 * builders take the shared members from systemFeedbackMembers(), which also records the screen as
 * "surface", then insert what only that screen knows. The system facts come in as an argument,
 * normally from FeedbackSystemFacts::current(), so the builders never ask the machine themselves.
 * Version texts pass through feedbackVersionText(), which fills gaps with "unknown".
 */
#include "editor/support/FeedbackContext.h"

#include "editor/EditorState.h"
#include "editor/TimecodeText.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSysInfo>
#include <QTimeZone>

#include <algorithm>

#ifndef VORN_BUILD_NUMBER
// Lets the file compile when the build defines no number; the macro has to expand to a string,
// since feedbackBuildNumber() hands it to QString::fromUtf8().
#define VORN_BUILD_NUMBER ""
#endif

namespace vorn {
namespace {

// The back end sorts feedback by where it came from; it knows the application under this name.
const QString kFeedbackSource = QStringLiteral("macos_app");

// The names sent differ from some enumerators: multipleCards goes out as "multipleCanvasCards".
// The switch has no default, so a compiler can warn about a kind added later; until it gets a case
// it is reported as "none".
QString inspectorTargetName(EditorState::InspectorTarget::Kind kind) {
  using Kind = EditorState::InspectorTarget::Kind;
  switch (kind) {
    case Kind::canvasCard:
      return QStringLiteral("canvasCard");
    case Kind::timelineClip:
      return QStringLiteral("timelineClip");
    case Kind::multipleCards:
      return QStringLiteral("multipleCanvasCards");
    case Kind::multipleClips:
      return QStringLiteral("multipleTimelineClips");
    case Kind::none:
      break;
  }
  return QStringLiteral("none");
}

QJsonObject systemFeedbackMembers(const QString& surface, const FeedbackSystemFacts& system) {
  return {{QStringLiteral("source"), kFeedbackSource},       {QStringLiteral("surface"), surface},
          {QStringLiteral("appVersion"), system.appVersion}, {QStringLiteral("buildNumber"), system.buildNumber},
          {QStringLiteral("osVersion"), system.osVersion},   {QStringLiteral("locale"), system.locale},
          {QStringLiteral("timezone"), system.timezone}};
}

}  // namespace

// Only a variant that holds a QString counts: the integer 42 gives "unknown", not "42". Text is
// not trimmed, so a lone space passes through.
QString feedbackVersionText(const QVariant& value) {
  if (value.typeId() != QMetaType::QString) return QStringLiteral("unknown");
  const QString text = value.toString();
  return text.isEmpty() ? QStringLiteral("unknown") : text;
}

QString feedbackAppVersion() { return feedbackVersionText(QVariant(QCoreApplication::applicationVersion())); }

QString feedbackBuildNumber() { return feedbackVersionText(QVariant(QString::fromUtf8(VORN_BUILD_NUMBER))); }

FeedbackSystemFacts FeedbackSystemFacts::current() {
  // Filled by position: the order must match the struct's fields, and as all five are strings a
  // swap would still compile.
  return {feedbackAppVersion(), feedbackBuildNumber(), QSysInfo::prettyProductName(), QLocale().name(),
          QString::fromUtf8(QTimeZone::systemTimeZoneId())};
}

// A 1920 by 1080 project reports "1920x1080", and a playhead before zero is reported as zero.
// "isEdited" follows the undo history, so it turns false once every step is undone. Counts are
// cast to double, the type QJsonValue keeps for fractional numbers.
QJsonObject editorFeedbackContext(EditorState& state, const FeedbackSystemFacts& system) {
  const Project& project = state.fullProject();
  TimelineState& timeline = state.timelineState();
  QJsonObject result = systemFeedbackMembers(QStringLiteral("editor"), system);
  result.insert(QStringLiteral("project"),
                QJsonObject{{QStringLiteral("id"), project.id.toString(QUuid::WithoutBraces).toUpper()},
                            {QStringLiteral("name"), project.name},
                            {QStringLiteral("resolution"),
                             QStringLiteral("%1x%2").arg(project.resolution.width).arg(project.resolution.height)},
                            {QStringLiteral("isEdited"), state.historyStore().canUndo()}});
  result.insert(
      QStringLiteral("editor"),
      QJsonObject{{QStringLiteral("activeSection"), toString(state.activeSection())},
                  {QStringLiteral("timelineTimecode"),
                   timecodeString(std::max(timeline.playheadTime(), 0.0), timeline.timeline().settings.frameRate)},
                  {QStringLiteral("selectedCanvasCardCount"), double(state.canvasState().selectedCardIDs().size())},
                  {QStringLiteral("selectedTimelineClipCount"), double(timeline.selectedClipIDs().size())},
                  {QStringLiteral("inspectorTarget"), inspectorTargetName(state.inspectorTarget().kind)}});
  return result;
}

QJsonObject projectsFeedbackContext(const ProjectsFeedbackFacts& facts, const FeedbackSystemFacts& system) {
  QJsonObject result = systemFeedbackMembers(QStringLiteral("projects"), system);
  result.insert(QStringLiteral("viewMode"), facts.isListMode ? QStringLiteral("list") : QStringLiteral("grid"));
  result.insert(QStringLiteral("projectCount"), double(facts.projectCount));
  result.insert(QStringLiteral("selectedProjectCount"), 0.0);
  // Only whether a search is on is sent, not its text; a search of nothing but spaces counts as
  // off.
  result.insert(QStringLiteral("searchActive"), !facts.searchText.trimmed().isEmpty());
  return result;
}

}  // namespace vorn
