#pragma once

#include <QList>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>

namespace vorn {

class CanvasState;
class TimelineState;

namespace VornFoundation {
class MultilineEditor;
}

// The editor of a text clip's overlay text. Typing changes only a draft; the draft is handed to `onCommit` when
// the editor loses the focus and it differs from the shown text.
class TextOverlayContentPropertyGroup : public QWidget {
  Q_OBJECT

 public:
  TextOverlayContentPropertyGroup(QString string, std::function<void(const QString&)> onCommit,
                                  QWidget* parent = nullptr);

  // The clip's text as it is now (an undo, an agent's edit); shown unless an edit is running, whose draft stays.
  void setString(const QString& string);

  QString draft() const { return m_draft; }
  bool isEditing() const { return m_isEditing; }
  // Run (after the commit) when the field gives the keyboard up by Escape or Ctrl+Return.
  void setOnKeyboardRelease(std::function<void()> after) { m_onKeyboardRelease = std::move(after); }
  VornFoundation::MultilineEditor* editor() const { return m_editor; }

 private:
  void focusChanged(bool focused);

  QString m_string;
  std::function<void(const QString&)> m_onCommit;
  std::function<void()> m_onKeyboardRelease;
  QString m_draft;
  bool m_isEditing = false;
  VornFoundation::MultilineEditor* m_editor = nullptr;
};

// The transcript of a caption clip: one editable row per line. A row's text is committed through the timeline's
// caption line edit when the row loses the focus, so blank text and vanished lines change nothing.
class CaptionTranscriptSection : public QWidget {
  Q_OBJECT

 public:
  CaptionTranscriptSection(TimelineState& timeline, const QUuid& clipID, QWidget* parent = nullptr);

  // The row editors, one per line in transcript order.
  QList<VornFoundation::MultilineEditor*> rows() const { return m_rows; }

 private:
  QList<VornFoundation::MultilineEditor*> m_rows;
};

// The text of a text card or sticky note. Typing changes a draft; leaving the editor writes the text into the card
// on the canvas (one history step) when it changed. A card that left the canvas is not brought back.
class TextPropertyGroup : public QWidget {
  Q_OBJECT

 public:
  TextPropertyGroup(CanvasState& canvas, const QUuid& cardID, bool showsHeader, QWidget* parent = nullptr);

  bool isFocused() const { return m_isFocused; }
  VornFoundation::MultilineEditor* editor() const { return m_editor; }

 private:
  QString storedText() const;

  CanvasState& m_canvas;
  QUuid m_cardID;
  QString m_draft;
  bool m_isFocused = false;
  VornFoundation::MultilineEditor* m_editor = nullptr;
};

}  // namespace vorn
