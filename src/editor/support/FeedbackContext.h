#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariant>

namespace vorn {

class EditorState;

// The facts about the application and the machine that every feedback context carries.
struct FeedbackSystemFacts {
  QString appVersion;
  QString buildNumber;
  QString osVersion;
  QString locale;
  QString timezone;

  // This process's: the application's version and build number ("unknown" when the build has none), the
  // operating system's readable name, the current locale and time zone identifiers.
  static FeedbackSystemFacts current();
};

// A version value as reported: the text when the value is non-empty text, else "unknown".
QString feedbackVersionText(const QVariant& value);
// The application's version (QCoreApplication's, set at launch) and the build number the build was configured
// with (the VORN_BUILD_NUMBER cache setting), each "unknown" when absent.
QString feedbackAppVersion();
QString feedbackBuildNumber();

// What the projects screen tells about itself.
struct ProjectsFeedbackFacts {
  bool isListMode = false;  // "list", else "grid"
  int projectCount = 0;     // merged local and cloud entries, before the search filter
  QString searchText;
};

// The JSON object sent as the "context" of a feedback submission from the editor: the system facts, the
// project (id, name, resolution, whether anything can be undone) and the editor (section, playhead timecode at
// the timeline's rate, selection counts, inspector target). No media, paths or card contents. Reads the state,
// changes nothing; main thread.
QJsonObject editorFeedbackContext(EditorState& state, const FeedbackSystemFacts& system);
// The same from the projects screen: the system facts and the list's view mode, size and search state.
QJsonObject projectsFeedbackContext(const ProjectsFeedbackFacts& facts, const FeedbackSystemFacts& system);

}  // namespace vorn
