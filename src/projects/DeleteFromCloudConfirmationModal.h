#pragma once

#include "design/surfaces/Modals.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace vorn {

// Fields of a DeleteFromCloudConfirmationModal, in order.
struct DeleteFromCloudConfirmationOptions {
  // What confirming removes: the project's cloud copy, or the space the server reserved for a first upload that
  // never finished (there is no copy to delete then).
  enum class Subject { cloudCopy, strandedReservation };

  QString projectName;
  Subject subject = Subject::cloudCopy;
  bool hasLocalCopy = false;
  // The cloud storage the project takes, when known.
  std::optional<std::int64_t> bytesUsed;
  std::function<void()> onConfirm;
  // Cancel, and a click on the backdrop.
  std::function<void()> onCancel;
};

// Asks before a project's cloud copy is removed or its stranded reservation freed. The project list presents it
// for a card's or row's Remove from Cloud, the application root for a pending delete-from-cloud request. It holds
// no state and never closes itself: each button calls its callback once per click, the presenter does the rest.
class DeleteFromCloudConfirmationModal : public VornFoundation::Surface::ModalShell {
 public:
  using Subject = DeleteFromCloudConfirmationOptions::Subject;

  // The words of the dialog for its inputs.
  struct Texts {
    QString title;
    QString lead;
    QString detail;
    QString confirmTitle;
    VornFoundation::ActionButtonRole confirmRole = VornFoundation::ActionButtonRole::destructive;
    std::optional<QString> confirmSystemImage;
    friend bool operator==(const Texts&, const Texts&) = default;
  };
  static Texts texts(const DeleteFromCloudConfirmationOptions& options);
  // "Frees <bytes> of cloud storage." for at least one byte; none otherwise.
  static std::optional<QString> freedSpaceText(std::optional<std::int64_t> bytesUsed);

  DeleteFromCloudConfirmationModal(DeleteFromCloudConfirmationOptions options, QWidget* parent);

  VornFoundation::ActionButton* confirmButton() const { return m_confirm; }
  VornFoundation::ActionButton* cancelButton() const { return m_cancel; }

 private:
  DeleteFromCloudConfirmationModal(const Texts& texts, const DeleteFromCloudConfirmationOptions& options,
                                   QWidget* parent);

  VornFoundation::ActionButton* m_confirm = nullptr;
  VornFoundation::ActionButton* m_cancel = nullptr;
};

}  // namespace vorn
