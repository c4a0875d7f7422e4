#pragma once

#include "cloud/ProjectDownloadFailure.h"
#include "design/surfaces/Modals.h"

#include <QString>

#include <functional>
#include <optional>

namespace vorn {

// Fields of a CloudDownloadFailureDialog, in order.
struct CloudDownloadFailureDialogOptions {
  // The texts and offers of a failed download: a title naming the project, what happened, what state this
  // computer is in, and whether retrying or removing the cloud copy is the way out.
  struct Copy {
    QString title;
    QString firstLine;
    QString secondLine;
    bool offersRetry = false;
    bool offersRemoveFromCloud = false;

    // The copy of `failure` for the project called `projectName`; none for a cancelled download, which is no
    // failure to explain.
    static std::optional<Copy> make(const ProjectDownloadFailure& failure, const QString& projectName);

    friend bool operator==(const Copy&, const Copy&) = default;
  };

  // Carried for the presenter; the texts already name the project.
  QString projectName;
  Copy copy;
  // Each button exists only while its callback does: the presenter hands over what the copy offers.
  std::function<void()> onRetry;
  std::function<void()> onRemoveFromCloud;
  // Close, and a click on the backdrop.
  std::function<void()> onDismiss;
};

// The small modal that explains why downloading a cloud project failed, over the project list. It only reports
// the choice (Close, Remove from Cloud…, Try Again); the presenter clears its pending failure, which removes the
// dialog. Named "cloud-download-failure-modal", labelled "Download Failed". Main thread.
class CloudDownloadFailureDialog : public VornFoundation::Surface::ModalShell {
 public:
  using Copy = CloudDownloadFailureDialogOptions::Copy;

  CloudDownloadFailureDialog(CloudDownloadFailureDialogOptions options, QWidget* parent);

  const CloudDownloadFailureDialogOptions& dialogOptions() const { return m_dialogOptions; }

 private:
  CloudDownloadFailureDialogOptions m_dialogOptions;
};

}  // namespace vorn
