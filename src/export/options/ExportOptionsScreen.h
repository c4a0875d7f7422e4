#pragma once

#include "export/options/ExportPreviewParts.h"
#include "export/options/ExportScreenRules.h"
#include "model/CanvasCard.h"
#include "model/ProjectResolution.h"
#include "render/export/ExportOptions.h"
#include "render/export/ExportScope.h"

#include <QFuture>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QLabel;
class QShortcut;

namespace vorn {

class EditorPlayer;
class ExportDetailsColumn;

namespace VornFoundation {
class ActionButton;
}

// What the export dialog hands the options screen when it opens it; fixed for the screen's life
// except the card and the channel-count hint, which the dialog may update.
struct ExportOptionsScreenInputs {
  ProjectResolution projectResolution;
  // The editor's timeline player, for the still-frame time; not owned.
  EditorPlayer* playerController = nullptr;
  QImage livePreviewFrame;
  // Length in seconds of what the scope covers.
  double duration = 0;
  ExportScope scope = ExportScope::project();
  std::optional<QString> scopeDisplayName;
  std::optional<CanvasCard> previewCard;
  std::optional<QUrl> previewCardURL;
  std::function<void()> onCancel;
  std::function<void(const ExportOptions&)> onConfirm;
  std::optional<int> externalChannelCountHint;
  // The files whose clips an export with the given options leaves as gaps, judged off the main thread; none when
  // unset.
  std::function<QFuture<QStringList>(const ExportOptions&)> missingMedia;
  // The floating preview's session for the exported card; not owned. None shows the card's
  // placeholder and no card transport.
  ExportCardPreviewSource* cardPreviewSession = nullptr;
};

// The full-window screen in which the user settles one export: a header naming the scope with a
// summary of the current settings, the recipes, preview and settings columns, and a footer with the
// proposed file name, Cancel and Export…. It edits its own copy of the options and hands the effective
// options to `onConfirm` only while they export as chosen; it never closes itself.
class ExportOptionsScreen final : public QWidget {
  Q_OBJECT

 public:
  ExportOptionsScreen(ExportOptionsScreenInputs inputs, ExportOptions options, QWidget* parent = nullptr);
  ~ExportOptionsScreen() override;

  const ExportOptions& options() const { return m_options; }
  void setOptions(const ExportOptions& options);
  const ExportOptionsScreenInputs& inputs() const { return m_inputs; }

  std::optional<ExportOutputType> lockedOutputType() const;
  ExportOutputType effectiveOutputType() const;
  ExportOptions effectiveOptions() const;
  double effectiveDuration() const;
  double stillFrameSeconds() const;
  bool isHDRVideo() const;
  bool isCompatible() const;

  QString title() const;
  QStringList summaryItems() const;
  QString destinationFileName() const;
  // The warning the footer shows of media missing from what the effective options export; empty when none, and
  // while the check of those options has not answered.
  QString missingMediaWarning() const;
  // The media of the effective options is being judged: the footer says nothing of it until the answer comes.
  bool isCheckingMissingMedia() const;

  // Switches the output type and normalises what the new type does not allow; a still pauses the player.
  void setOutputType(ExportOutputType type);
  void applyRecipe(ExportDeliveryRecipe recipe);
  // A preset card's choice, following the project's size where the preset does.
  void applyPreset(ExportPreset preset);
  // A video, image, audio or music card being exported fixes the output type.
  void syncOutputTypeWithCard();
  // The dialog's view of the card changed (for instance its kind).
  void setPreviewCard(const std::optional<CanvasCard>& card);
  // The source's channel count as the editor now knows it; none clears the options' count.
  void setExternalChannelCountHint(std::optional<int> hint);
  // Hands the effective options on when they are compatible; does nothing otherwise.
  void confirm();

  // The timeline transport under the preview.
  void timelineSeek(double seconds);
  void timelineTogglePlay(double length);
  void timelineSkip(double step, double length);
  // The timeline player started (or waits to) or stopped.
  void timelinePlaybackStatusChanged(bool playing);
  // The card session's playback, player or still changed.
  void cardPreviewChanged();

  // The widths the side columns take now.
  ExportColumnWidths columnWidths() const;

 Q_SIGNALS:
  void optionsChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct Parts;

  void store(const ExportOptions& options);
  void orderTabStops();
  void refresh();
  void rebuildRecipes();
  void refreshPreview();
  void refreshTransport();
  // Gives the preview stage the height that leaves the transport in view in the preview column.
  void fitPreviewStage();
  double timelineLength() const;
  bool timelinePlayerIsRunning() const;
  std::optional<CardKind> cardKind() const;
  // Asks, when the effective options changed since the last ask, which media they leave out; the answer shows in the
  // footer when it comes, unless the options changed again meanwhile.
  void askMissingMedia();
  void showMissingMedia();

  ExportOptionsScreenInputs m_inputs;
  ExportOptions m_options;
  Parts* m_parts;
  // Between show and hide the card session follows the previewed card.
  bool m_followingCard = false;
  // The effective options last asked about, the answer for them once it came, and the number of that ask.
  std::optional<ExportOptions> m_missingMediaAskedFor;
  std::optional<QStringList> m_missingMediaAnswer;
  std::uint64_t m_missingMediaAsk = 0;
};

}  // namespace vorn
