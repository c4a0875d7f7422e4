#pragma once

#include "cloud/views/CloudSyncOverlayModel.h"
#include "cloud/views/CloudSyncPresentation.h"
#include "cloud/views/QuotaMeterBar.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;
class QTimer;
class QVBoxLayout;

namespace vorn {

class CloudViewSymbol;

namespace VornFoundation {
class ActionButton;
}

// The clock the cloud sync details read "now" from; tests hand in a manual one.
using CloudSyncClock = std::function<QDateTime()>;

// The account meter of a presentation: the open project's share of the limit, what an upload is about to add, the
// other projects' share, amber at or over the limit. None without a limit of at least one byte.
std::optional<QuotaMeterBarOptions> cloudAccountMeterOptions(const CloudSyncPresentation& presentation,
                                                             std::int64_t incomingBytes);
// "6 GB of 10 GB", or "6 GB used" without a limit.
QString cloudUsageText(const CloudSyncPresentation& presentation);
// "Preparing…" until the upload's size is known, then "1.2 MB of 3 MB".
QString cloudUploadProgressText(const CloudSyncPresentation& presentation);
// A moment as "Today at 3:04 PM", "Yesterday at …" or "Dec 18, 2026 at 3:04 PM", in English whatever the locale.
QString cloudSyncDateText(const QDateTime& moment, const QDateTime& now);

// The live countdown to the next automatic upload attempt: "Next attempt" and "in 1:05" (or "any moment now"),
// redrawn every second while it is shown. Nothing without a deadline.
class CloudRetryCountdownRow : public QWidget {
  Q_OBJECT
 public:
  CloudRetryCountdownRow(std::optional<QDateTime> deadline, CloudSyncClock now, QWidget* parent = nullptr);

  // "in %d:%02d" of the seconds left rounded up, or "any moment now" once the deadline has come.
  static QString countdownText(const QDateTime& deadline, const QDateTime& now);
  QString shownText() const;
  // Reads the clock again; the timer calls it once a second.
  void tick();
  const QTimer* timer() const { return m_timer; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  std::optional<QDateTime> m_deadline;
  CloudSyncClock m_now;
  QLabel* m_value = nullptr;
  QTimer* m_timer;
};

// The footer of the details: with fewer than two buttons, the footnote (or nothing) and the main button; with two
// or more, one row (first button, the ones between, the main button trailing) when it fits the width, else a
// full-width column with the main button first. The main button is enabled as the model says.
class CloudSyncOverlayFooter : public QWidget {
  Q_OBJECT
 public:
  CloudSyncOverlayFooter(CloudSyncOverlayModel model, std::function<void(CloudSyncOverlayModel::Action)> perform,
                         QWidget* parent = nullptr);

  const CloudSyncOverlayModel& model() const { return m_model; }
  bool isStacked() const { return m_stacked; }
  // Chooses the row or the column for `width`; a resize chooses again.
  void fitWidth(int width);
  // The buttons as laid out now, in visual order.
  QList<VornFoundation::ActionButton*> shownButtons() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void arrange(bool stacked);
  // The width the row needs.
  int rowWidth() const;

  CloudSyncOverlayModel m_model;
  QList<VornFoundation::ActionButton*> m_buttons;  // in the model's order
  QLabel* m_footnote = nullptr;
  QBoxLayout* m_layout = nullptr;
  bool m_stacked = false;
};

// The cloud sync details the toolbar's cloud glyph opens: a header with the state's symbol, title and short detail;
// the model's paragraphs; its block of figures (storage meter, upload progress, retry countdown, last sync); and the
// footer. 280 points wide. Showing it asks the presentation to refresh the account's figures. Named
// "editor.cloud-overlay".
class CloudSyncOverlay : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 280;

  CloudSyncOverlay(CloudSyncPresentation presentation, std::optional<SyncState> state, CloudSyncClock now = {},
                   QWidget* parent = nullptr);

  const CloudSyncPresentation& presentation() const { return m_presentation; }
  const std::optional<SyncState>& state() const { return m_state; }
  const CloudSyncOverlayModel& model() const { return m_model; }
  // A new presentation and state: the texts and figures follow, the footer is rebuilt only when its model changed.
  void setPresentation(CloudSyncPresentation presentation, std::optional<SyncState> state);

  // The header's trailing text for the current model, or none.
  std::optional<QString> detailText() const;
  static std::optional<QString> detailText(const CloudSyncOverlayModel::Detail& detail,
                                           const CloudSyncPresentation& presentation, const QDateTime& now);
  void perform(CloudSyncOverlayModel::Action action);

  CloudSyncOverlayFooter* footer() const { return m_footer; }
  // How often showing it asked for the account's figures.
  int refreshRequests() const { return m_refreshRequests; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuildBody();
  void rebuildFooter();
  void applyHeader();
  QDateTime now() const;
  void addFigures(QVBoxLayout* layout);

  CloudSyncPresentation m_presentation;
  std::optional<SyncState> m_state;
  CloudSyncClock m_now;
  CloudSyncOverlayModel m_model;
  CloudViewSymbol* m_symbol = nullptr;
  QLabel* m_title = nullptr;
  QLabel* m_detail = nullptr;
  QWidget* m_body = nullptr;
  QWidget* m_rule = nullptr;
  QPointer<CloudSyncOverlayFooter> m_footer;
  QVBoxLayout* m_layout = nullptr;
  int m_refreshRequests = 0;
};

}  // namespace vorn
