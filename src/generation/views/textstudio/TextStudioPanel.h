#pragma once

#include "generation/views/textstudio/TextStudioController.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace vorn {

namespace VornFoundation {
class ActionButton;
class EscapeKeyMonitor;
class GlyphButton;
class Popup;
}  // namespace VornFoundation
namespace TextStudioLook {
class TextStudioButton;
}
namespace GenerationViewPieces {
class ElidedText;
}
class EditorState;
class TextStudioCreditButton;
class TextStudioReaderColumn;
class TextStudioRewriteStrip;
class TextStudioState;

// Text Studio over one text card, in place of the card's text on the inspector's primary tab: a header with the
// version badge and its history popup, "Copy all", the edit toggle and (for generated text) the overflow menu; the
// reading column; the rewrite strip while a rewrite is composed; and a footer with the text's statistics and, for
// generated text, Refine… and Regenerate all. It holds the studio's controller while it lives (the runs end when
// it disappears) and takes Escape, priority 60 and also while typing, whenever it has something to close.
class TextStudioPanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeaderHeight = 34;
  static constexpr int kFooterHeight = 44;
  static constexpr int kEscapePriority = 60;
  static inline const QString kCopiedMessage = QStringLiteral("Copied the full text.");
  static constexpr std::chrono::milliseconds kCopiedToastTime{2000};
  // Base length of the easing of a phase change (what comes and goes with it), in seconds.
  static constexpr double kPhaseSeconds = 0.22;

  TextStudioPanel(EditorState& state, TextStudioState& studio, TextStudioController::Dependencies dependencies = {},
                  QWidget* parent = nullptr);
  ~TextStudioPanel() override;

  TextStudioState* studio() const { return m_studio; }
  TextStudioController* controller() const { return m_controller; }
  TextStudioReaderColumn* reader() const { return m_reader; }
  TextStudioRewriteStrip* strip() const { return m_strip; }

  // Derived on every refresh from the card and the studio.
  QString versionBadge() const;
  QString statisticsLine() const;
  bool isGeneratedTextCard() const;
  std::optional<qint64> regenerateCreditsFigure() const;

  bool isVersionRailOpen() const { return m_isVersionRailOpen; }
  void setVersionRailOpen(bool open);
  bool isOverflowMenuOpen() const { return m_isOverflowMenuOpen; }
  void setOverflowMenuOpen(bool open);
  // Whether Escape belongs to the panel now: a popup is open, a rewrite is under way or shown, or the text is edited.
  bool isEscapeActive() const;
  void handleEscape();
  void copyAllText();
  void toggleEditing();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool event(QEvent* event) override;

 private:
  std::optional<CanvasCard> card() const;
  QString cardText() const;
  void updatePresence(bool visible);
  void panelDidAppear();
  void consumeReaderFocus();
  void refresh();
  void refreshStrip();
  void phaseDidChange();
  // The length of what a refresh shows or hides now: the phase easing while a phase change is shown, else none.
  int presenceMilliseconds() const;
  QWidget* versionRail();
  QWidget* overflowMenu();
  void chooseRevision(bool regenerate);

  QPointer<EditorState> m_state;
  QPointer<TextStudioState> m_studio;
  TextStudioController* m_controller;
  bool m_isVersionRailOpen = false;
  bool m_isOverflowMenuOpen = false;
  bool m_isShown = false;
  bool m_isChangingPhase = false;

  QWidget* m_header = nullptr;
  TextStudioLook::TextStudioButton* m_versionButton = nullptr;
  QLabel* m_versionText = nullptr;
  VornFoundation::Popup* m_versionPopup = nullptr;
  VornFoundation::GlyphButton* m_copyAll = nullptr;
  VornFoundation::GlyphButton* m_editToggle = nullptr;
  TextStudioLook::TextStudioButton* m_overflowButton = nullptr;
  VornFoundation::Popup* m_overflowPopup = nullptr;
  TextStudioReaderColumn* m_reader = nullptr;
  QVBoxLayout* m_column = nullptr;
  TextStudioRewriteStrip* m_strip = nullptr;
  QWidget* m_footer = nullptr;
  GenerationViewPieces::ElidedText* m_statistics = nullptr;
  VornFoundation::ActionButton* m_refine = nullptr;
  TextStudioCreditButton* m_regenerate = nullptr;
  VornFoundation::EscapeKeyMonitor* m_escapeMonitor = nullptr;
};

}  // namespace vorn
