#pragma once

#include "model/CanvasCard.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QVariantAnimation;

namespace vorn {

struct StickyNoteFaceOptions {
  CanvasCard card;
  bool isSelected = false;
  bool isHovered = false;
  bool isEditing = false;
  bool drawsSelectionChrome = true;
  // Where edited text goes; unset edits locally and reports nothing.
  std::function<void(const QString&)> onTextChange;
  // Called when the keys take the keyboard out of the editor (Tab and Shift+Tab, Ctrl+Tab, Escape): the canvas ends
  // the editing there.
  std::function<void()> onLeaveByKeys;
};

// The face of a sticky note: a yellow rounded note with its text in the handwritten face at the largest size that
// fits, its border and shadows by state. While the canvas makes it the editing card it hosts a frameless text
// editor over the note and forwards every change of the text at once. The editor takes the keyboard when the
// editing begins (setEditing) or when the canvas hands it over (takeKeyboard), and only where the note is in sight;
// a face made or shown while the editing goes on leaves the keyboard where it is. Main thread.
class StickyNoteCardView : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kCornerRadius = 12;
  static constexpr double kPadding = 17;

  explicit StickyNoteCardView(StickyNoteFaceOptions options, QWidget* parent = nullptr);

  const StickyNoteFaceOptions& options() const { return m_options; }
  // The canvas hands in the card again after each change (including the text this face reported).
  void setCard(const CanvasCard& card);
  void setEditing(bool editing);
  // Gives the editor the keyboard while editing, when the note is in sight (VornFoundation::isInSight); false when
  // it did not.
  bool takeKeyboard();
  void setHovered(bool hovered);
  void setSelected(bool selected);

  QString displayText() const;
  // The size in world points the text is drawn at now.
  double fittedFontSize() const;
  const QString& editText() const { return m_editText; }
  // Present while editing.
  QPlainTextEdit* editor() const { return m_editor; }
  // How far the fill and border have moved towards their hovered look: 0 resting, 1 hovered.
  double hoverProgress() const;
  const QVariantAnimation& hoverAnimation() const { return *m_hoverAnimation; }

  // Paints the whole face into `note` (the shadows fall outside it); the editor, when shown, lies over it.
  void paintFace(QPainter& painter, const QRectF& note) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void beginEditing();
  void endEditing();
  void commitEdit();
  void refocusEditor();
  void onEditorTextChanged();
  void layoutEditor();
  void syncPointerEvents();

  StickyNoteFaceOptions m_options;
  QString m_editText;
  QPlainTextEdit* m_editor = nullptr;
  QLabel* m_placeholder = nullptr;
  QVariantAnimation* m_hoverAnimation = nullptr;
};

}  // namespace vorn
