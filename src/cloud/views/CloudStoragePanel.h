#pragma once

#include "backend/records/CloudProjectRecords.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace vorn {

class QuotaMeterBar;

// Fields of a CloudStoragePanel, in order; all set by the presenter.
struct CloudStoragePanelOptions {
  // The account's cloud projects in the service's order.
  QList<CloudProjectDTO> remoteProjects;
  qint64 accountBytesUsed = 0;
  // None: the server gave no limit; 0 or less: the plan has no cloud storage.
  std::optional<std::int64_t> storageLimitBytes;
  // A row's remove button, at once and without a confirmation of the panel's own.
  std::function<void(const CloudProjectDTO&)> onDeleteFromCloud;
  std::function<void()> onViewPlans;
  // Closing belongs to the hosting overlay; nothing in the panel calls it.
  std::function<void()> onDismiss;
};

// The card that tells the user what their cloud storage holds: the usage against the plan's limit with a meter,
// every cloud project by size (largest first) with a remove button, projects whose first upload never finished,
// the free space and the way to a larger plan. Pure presentation: it never calls the cloud service and is rebuilt
// from new options. 460 points wide; named "cloud-storage-panel-content". The root view shows it over the window
// while the storage panel is presented. Main thread.
class CloudStoragePanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 460;
  static constexpr int kListMaxHeight = 260;

  enum class LimitState { unavailable, noStorage, limited };

  // What the panel shows for its inputs.
  struct Summary {
    LimitState limitState = LimitState::unavailable;
    // Limited and at or past the limit.
    bool isOverQuota = false;
    // "<U> of <L>", "<U> used", or none (the header shows the title alone).
    std::optional<QString> usageText;
    // "<L − U> free"; limited only.
    std::optional<QString> freeSpaceText;
    // U ÷ L, unclamped; limited only.
    double usedFraction = 0.0;
    // The projects largest first; equal sizes keep the service's order.
    QList<CloudProjectDTO> rows;
  };
  static Summary summarize(const CloudStoragePanelOptions& options);

  explicit CloudStoragePanel(CloudStoragePanelOptions options, QWidget* parent = nullptr);

  const CloudStoragePanelOptions& options() const { return m_options; }
  void setOptions(CloudStoragePanelOptions options);
  const Summary& summary() const { return m_summary; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();

  CloudStoragePanelOptions m_options;
  Summary m_summary;
  QVBoxLayout* m_layout = nullptr;
  QWidget* m_content = nullptr;
};

}  // namespace vorn
