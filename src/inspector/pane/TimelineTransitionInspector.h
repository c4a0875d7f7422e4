#pragma once

#include "editor/TimelineEditingRecords.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace vorn {

class EditorState;
class TimelineState;
class TimelineTransitionEditor;
class TrackRowServices;

namespace VornFoundation {
class EasedValue;
class GlyphButton;
}  // namespace VornFoundation

// The texts that name a transition being edited, read afresh from the timeline: its kind's title ("Transition"
// when the track or the transition is gone), the two clip names ("Outgoing clip" / "Incoming clip" when missing or
// empty), the track name in upper case ("TIMELINE" without a track) and the cut's time as "3.00s".
struct TimelineTransitionDescription {
  QString title;
  QString outgoingName;
  QString incomingName;
  QString trackName;
  QString timeText;

  static TimelineTransitionDescription of(const TimelineState& timelineState,
                                          const TimelineTransitionEditSelection& selection);
  // Outgoing and incoming name with a right arrow between two spaces on each side.
  QString clipNamesLine() const;
};

// The inspector's header while a transition is edited: title, clip names (truncated in the middle) and the
// location line, with a close button that ends transition editing.
class TimelineTransitionInspectorHeader : public QWidget {
  Q_OBJECT

 public:
  // `beforeClose` runs just before editing ends, so the pane can time its swap to the close.
  TimelineTransitionInspectorHeader(TimelineState& timelineState, TimelineTransitionEditSelection selection,
                                    std::function<void()> beforeClose = {}, QWidget* parent = nullptr);

  TimelineTransitionDescription description() const;
  // Re-reads the texts from the timeline.
  void refresh();
  // The shown clip names line, as elided for the current width.
  QString shownClipNames() const;
  VornFoundation::GlyphButton* closeButton() const { return m_closeButton; }
  // The location line's time of the cut, as shown.
  QString shownTime() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  TimelineState& m_timelineState;
  TimelineTransitionEditSelection m_selection;
  QLabel* m_title;
  QLabel* m_clipNames;
  QLabel* m_trackName;
  QLabel* m_time;
  VornFoundation::GlyphButton* m_closeButton;
  QString m_fullClipNames;
};

// The scrolling card that hosts the timeline's transition editor for the junction being edited.
class TimelineTransitionInspectorCard : public QScrollArea {
  Q_OBJECT

 public:
  TimelineTransitionInspectorCard(EditorState& editorState, TimelineTransitionEditSelection selection,
                                  QWidget* parent = nullptr);
  ~TimelineTransitionInspectorCard() override;

  TimelineTransitionEditor* editor() const { return m_editor; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Scrolls the footage warning and its remedies into view once, when it appears.
  void followWarning();
  void revealWarning();

  std::unique_ptr<TrackRowServices> m_services;
  TimelineTransitionEditor* m_editor = nullptr;
  bool m_showedWarning = false;
  bool m_revealPending = false;
};

// The quiet "Remove transition" button of the pane's dock: tertiary text that turns danger red over a faint red
// ground while hovered.
class QuietTransitionRemoveButton : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue CONSTANT)

 public:
  explicit QuietTransitionRemoveButton(std::function<void()> action, QWidget* parent = nullptr);

  bool isHovered() const { return m_isHovered; }
  QString accessibilityValue() const { return {}; }
  QSize sizeHint() const override;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void setHovered(bool hovered);

  bool m_isHovered = false;
  VornFoundation::EasedValue* m_hover;
};

// Removes every transition between the selection's two clips on its track in one timeline commit (one undo step),
// then ends transition editing whatever the commit did.
void removeEditedTransition(EditorState& editorState, const TimelineTransitionEditSelection& selection);

}  // namespace vorn
