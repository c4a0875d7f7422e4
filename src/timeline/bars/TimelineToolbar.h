#pragma once

#include "timeline/bars/TimelineToolGuide.h"
#include "timeline/bars/TransportControlsView.h"

#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

namespace VornFoundation {
class GlyphButton;
class OverlayAttachment;
}  // namespace VornFoundation

class TimelineBarServices;
class TimelineState;
class TimelineView;
class TimelineVoiceOverSession;

// The timeline panel's top bar: the editing tools (Add Track, Add Text, Record Voice Over, Generate Captions,
// Blade, Snap) on the leading side, the transport controls in the middle and the preview quality and running work
// on the trailing side. It measures the tool buttons' frames in the panel's coordinates, opens the add-track and
// caption language popups below them (one at a time), starts caption generation with the chosen language, and
// shows a tool's guide card while the pointer rests on it. The leading tools go inert while the editor is
// read-only. The timeline host builds one into its panel's top bar. Main thread only.
class TimelineToolbar final : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kCompactWidth = 900;
  static constexpr double kToolSize = 36;
  static constexpr double kGuideMaxWidth = 304;
  static constexpr double kGuideEdgeMargin = 10;
  static constexpr double kGuideGap = 8;
  static constexpr std::chrono::milliseconds kGuideDismissDelay{100};
  static constexpr int kGuideShowMilliseconds = 140;
  static constexpr int kGuideHideMilliseconds = 160;
  static inline const QString kCaptionLanguageKey = QStringLiteral("CaptionLanguage.lastUsed.v1");
  static inline const QString kCaptionWorkLabel = QStringLiteral("Generating Captions");

  // Runs `job` once after `delay` on the main thread; the guide's dismissal waits through it.
  using Scheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> job)>;

  // Builds itself into `panel`'s top bar. `services` may be absent (no voice-over, no work, no player).
  TimelineToolbar(TimelineView& panel, TimelineBarServices* services, Scheduler scheduler = {});
  ~TimelineToolbar() override;

  // The transport's layout for a bar of this width.
  static TransportControlsPresentation presentationFor(double barWidth);
  // Where a guide card goes in an overlay `containerWidth` wide, below its button's `anchor`; only the position
  // and width count (the height is the card's own).
  static QRectF toolGuideFrame(const QRectF& anchor, double containerWidth);
  // A frame the popups and cards can be placed against: measured, with a width and a height.
  static bool isUsableAnchor(const QRectF& anchor);

  // ---- Tool actions ----
  void toggleAddTrackPopup();
  void toggleCaptionLanguagePopup();
  void addTextClipAtPlayhead();
  void toggleVoiceOverTake();

  // ---- Caption generation ----
  bool isCaptionLanguagePopupShown() const { return m_showCaptionLanguagePopup; }
  void setCaptionLanguagePopupShown(bool shown);
  bool isGeneratingCaptions() const { return m_isGeneratingCaptions; }
  // Remembers the language and starts the editor's caption command, unless one started here still runs.
  void startCaptionGeneration(const QString& locale);
  // The fraction of the running "Generating Captions" work, none while it tells none or nothing runs.
  std::optional<double> captionGenerationProgress() const;

  // ---- Tool guides ----
  const std::optional<TimelineToolGuide>& activeToolGuide() const { return m_activeToolGuide; }
  bool isToolGuideDismissPending() const { return static_cast<bool>(m_dismissTask); }
  void showToolGuide(TimelineToolGuide guide);
  void scheduleToolGuideDismiss(TimelineToolGuide guide);
  // The pointer entered (true) or left the shown card.
  void handleToolGuideCardHover(bool hovering, TimelineToolGuide guide);
  QRectF toolGuideAnchor(TimelineToolGuide guide) const { return m_toolGuideAnchors.value(guide); }
  void setToolGuideAnchor(TimelineToolGuide guide, const QRectF& anchor);
  QWidget* toolGuideCard() const { return m_card; }

  // ---- Pieces ----
  QWidget* leadingTools() const { return m_leading; }
  VornFoundation::GlyphButton* addTrackButton() const { return m_addTrack; }
  VornFoundation::GlyphButton* addTextButton() const { return m_addText; }
  VornFoundation::GlyphButton* recordVoiceOverButton() const { return m_recordVoiceOver; }
  VornFoundation::GlyphButton* captionsButton() const { return m_captions; }
  VornFoundation::GlyphButton* bladeButton() const { return m_blade; }
  VornFoundation::GlyphButton* snapButton() const { return m_snap; }
  VornFoundation::GlyphButton* toolButton(TimelineToolGuide guide) const;
  TransportControlsView* transport() const { return m_transport; }
  QRectF captionsAnchor() const { return m_captionsAnchor; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct DismissTask {
    bool cancelled = false;
  };

  QWidget* buildLeadingTools();
  QWidget* buildTrailingItems();
  void measureAnchors();
  void refreshTools();
  void refreshCaptionPopup();
  // keyboardIsTheButtons: the keyboard, somewhere the run does not take out of use (the language popover), is
  // the captions button's once that goes.
  void beginCaptionGeneration(const QString& locale, bool keyboardIsTheButtons);
  void cancelToolGuideDismiss();
  void setActiveToolGuide(std::optional<TimelineToolGuide> guide, bool animated = false);
  void placeToolGuideCard();
  void watchSession();

  TimelineView& m_panel;
  TimelineState& m_state;
  QPointer<TimelineBarServices> m_services;
  QPointer<TimelineVoiceOverSession> m_session;
  Scheduler m_scheduler;

  QWidget* m_leading = nullptr;
  VornFoundation::GlyphButton* m_addTrack = nullptr;
  VornFoundation::GlyphButton* m_addText = nullptr;
  VornFoundation::GlyphButton* m_recordVoiceOver = nullptr;
  VornFoundation::GlyphButton* m_captions = nullptr;
  VornFoundation::GlyphButton* m_blade = nullptr;
  VornFoundation::GlyphButton* m_snap = nullptr;
  TransportControlsView* m_transport = nullptr;

  bool m_showCaptionLanguagePopup = false;
  bool m_isGeneratingCaptions = false;
  // The keyboard was on Generate Captions when its run began, and waits on the bar until the button is back.
  bool m_captionsKeyboardWaits = false;
  std::optional<TimelineToolGuide> m_activeToolGuide;
  std::shared_ptr<DismissTask> m_dismissTask;
  QRectF m_captionsAnchor;
  QHash<TimelineToolGuide, QRectF> m_toolGuideAnchors;
  VornFoundation::OverlayAttachment* m_captionPopup = nullptr;
  QPointer<QWidget> m_card;
  QPointer<QWidget> m_cardShadow;
};

}  // namespace vorn
