#pragma once

#include "inspector/pane/InspectorPaneView.h"
#include "model/CanvasCard.h"
#include "model/Timeline.h"
#include "model/Track.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace vorn {

class EditorState;

namespace VornFoundation {
class PopupPicker;
}

// What the project information pane shows, computed from the canvas cards and the timeline each time.
struct ProjectInfoSummary {
  int generatedCardCount = 0;
  int canvasItemCount = 0;
  int trackCount = 0;
  int clipCount = 0;
  double duration = 0;
  friend bool operator==(const ProjectInfoSummary&, const ProjectInfoSummary&) = default;
};

// Whether a card was made (or is being made) by generation: any of its generation fields is set.
bool hasGenerationRecord(const CanvasCard& card);
ProjectInfoSummary projectInfoSummary(const QList<CanvasCard>& cards, const Timeline& timeline);
// "Video", "Video adjustment", "Audio", "Audio adjustment" or "Text".
QString trackKindLabel(const Track& track);
// "1920 × 1080".
QString frameSizeText(qint64 width, qint64 height);
// "360p", "720p", "1080p", "2K", "4K".
QString resolutionTierLabel(ResolutionTier tier);

// The read-only row of the information panes: symbol, title, and a one-line value on the right. The caller adds
// padding and height. The value label is named "value".
QWidget* workspaceInfoRow(const QString& systemImage, const QString& title, const QString& value,
                          QWidget* parent = nullptr);

// A read-only overview of the open project with one setting, the output format (changed by preset and tier,
// keeping the project's aspect as its nearest preset).
class EditorWorkspaceProjectInfoPane : public QWidget {
  Q_OBJECT

 public:
  explicit EditorWorkspaceProjectInfoPane(EditorState& state, QWidget* parent = nullptr);

  ProjectInfoSummary summary() const;
  QString subtitleText() const;
  // The value shown in the row with this title ("Duration", "Canvas items", "Timeline", "Generated").
  QString rowValue(const QString& title) const;
  VornFoundation::PopupPicker* formatPicker() const { return m_picker; }
  void refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<EditorState> m_state;
  QLabel* m_subtitle = nullptr;
  QList<std::pair<QString, QLabel*>> m_values;
  VornFoundation::PopupPicker* m_picker = nullptr;
};

// The inspector column's content while one timeline track (and nothing else) is selected: the track's summary and
// its four switches, plus a button that clears the track selection. The audio and solo rows show only while the
// track carries sound.
class EditorWorkspaceTrackInspectorPane : public QWidget {
  Q_OBJECT

 public:
  EditorWorkspaceTrackInspectorPane(EditorState& state, const QUuid& trackID, QWidget* parent = nullptr);

  const QUuid& trackID() const { return m_trackID; }
  std::optional<Track> track() const;
  QString titleText() const;
  QString subtitleText() const;
  // The read-only rows' values by title ("Role", "Clips", "Duration").
  QString rowValue(const QString& title) const;
  // The switch rows shown, top to bottom, by title; each is a button whose accessible description is its value.
  QList<QAbstractButton*> switchRows() const;
  QAbstractButton* switchRow(const QString& title) const;
  QAbstractButton* clearButton() const { return m_clear; }
  void refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();

  QPointer<EditorState> m_state;
  QUuid m_trackID;
  QVBoxLayout* m_layout = nullptr;
  QAbstractButton* m_clear = nullptr;
  QLabel* m_title = nullptr;
  QLabel* m_subtitle = nullptr;
  QList<std::pair<QString, QLabel*>> m_values;
  QList<QAbstractButton*> m_switches;
};

// The assembly workspace's right-hand column: the inspector for a selection, an edited transition or the presented
// project settings page, the track inspector for a selected track, else the project information. Switching
// discards the previous content.
class EditorWorkspaceInspectorPane : public QWidget {
  Q_OBJECT

 public:
  enum class Content { inspector, track, projectInfo };

  // One made inactive (its workspace not the section showing) builds no content until it is made active.
  EditorWorkspaceInspectorPane(EditorState& state, InspectorPaneFactories factories, QWidget* parent = nullptr,
                               bool active = true);

  // What the column should show for the editor as it stands.
  static Content chooseContent(EditorState& state);
  Content content() const { return m_content; }
  QWidget* contentWidget() const { return m_child; }
  // Re-reads the choice now (changes schedule this on the event loop).
  void refresh();
  // While its workspace is not the section showing, the column holds no content: it would be built, and follow
  // every selection, unseen. It is built for the editor as it stands once the workspace shows again.
  void setActive(bool active);
  bool isActive() const { return m_active; }

 private:
  void scheduleRefresh();
  void dropContent();
  void dropContentOnceUnseen();

  QPointer<EditorState> m_state;
  InspectorPaneFactories m_factories;
  QVBoxLayout* m_layout = nullptr;
  QWidget* m_child = nullptr;
  std::optional<Content> m_shown;
  std::optional<QUuid> m_shownTrack;
  Content m_content = Content::projectInfo;
  bool m_refreshPending = false;
  bool m_active = true;
};

}  // namespace vorn
