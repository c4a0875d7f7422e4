#pragma once

#include "backend/APIClient.h"
#include "backend/records/FeedbackRecords.h"
#include "design/surfaces/Modals.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace vorn::VornFoundation {
class ActionButton;
class SegmentedControl;
namespace Input {
class Checkbox;
}
namespace Surface {
class Banner;
}
class MultilineEditor;
}  // namespace vorn::VornFoundation

namespace vorn {

// The screen that presents the feedback dialog; the raw values name it in the context.
enum class FeedbackSurface { projects, editor };

QString toString(FeedbackSurface surface);

// Fields of a FeedbackDialog, in order.
struct FeedbackDialogOptions {
  FeedbackSurface surface = FeedbackSurface::editor;
  // Selected when the dialog opens; read once.
  FeedbackType initialType = FeedbackType::feature;
  // What the user is looking at; called on the main thread once per accepted Submit, only while "Include app
  // context" is ticked.
  std::function<QJsonObject()> contextProvider;
  // The presenter removes (or hides) the dialog.
  std::function<void()> onDismiss;
  // The signed-in account's client; throws VornError::notAuthenticated when no access token is stored.
  std::function<APIClient()> authorizedClient;
};

// The one form through which the user sends a bug report, feature request, improvement note or other remark to
// the back end (POST "/v1/feedback"), from the project list or the open editor. It checks the two texts, sends
// them trimmed (the fields keep what was typed) with the screen's context when the box is ticked, then shows the
// back end's reference or an error banner above the still-filled form. It never closes itself: Cancel, Done,
// Escape and a backdrop click call onDismiss. An answer that arrives after the dialog was closed touches nothing.
class FeedbackDialog : public VornFoundation::Surface::ModalShell {
  Q_OBJECT

 public:
  static constexpr double kMaxWidth = 520;
  // Base lengths of its eases: a type change, and the change to the confirmation.
  static constexpr double kFieldsSeconds = 0.15;
  static constexpr double kConfirmationSeconds = 0.22;

  FeedbackDialog(FeedbackDialogOptions options, QWidget* parent);
  ~FeedbackDialog() override;

  // Whether the context box starts ticked for a type on a surface: bug and improvement always, feature on the
  // editor only, other never.
  static bool contextDefault(FeedbackType type, FeedbackSurface surface);
  // The segment label ("Bug", "Feature", "Improve", "Other") and the question of each type.
  static QString segmentLabel(FeedbackType type);
  static QString question(FeedbackType type);
  // The confirmation sentence for the type the back end answered with.
  static QString receivedSentence(FeedbackType type);

  FeedbackType selectedType() const { return m_selectedType; }
  // The type selector's write side: a new type clears the banner and, until the user has clicked the box, sets
  // the box to the type's default.
  void selectType(FeedbackType type);
  bool includeAppContext() const { return m_includeAppContext; }
  // The checkbox's write side: from now on type changes leave the box alone.
  void setIncludeAppContext(bool include);
  const QString& subject() const { return m_subject; }
  const QString& description() const { return m_description; }
  bool canSubmit() const;
  bool isSubmitting() const { return m_isSubmitting; }
  const std::optional<QString>& errorMessage() const { return m_errorMessage; }
  const std::optional<FeedbackSubmissionResponse>& submittedResponse() const { return m_submittedResponse; }
  bool isDismissed() const { return m_dismissed; }

  // Submit: fixes the request's values now and sends it; nothing while the submit condition is false.
  void submit();
  // Cancel, Done, Escape and the backdrop.
  void dismiss();

 private:
  FeedbackDialog(FeedbackDialogOptions options, QWidget* content, QWidget* footer, QWidget* parent);
  void buildForm(QWidget* content);
  void buildFooter(QWidget* footer);
  // Awaits the back end's answer; the dialog may be gone by then, which the guard tells.
  static QCoro::Task<> send(QPointer<FeedbackDialog> self, APIClient client, FeedbackSubmissionBody body);
  void finish(FeedbackSubmissionResponse response);
  void fail(const std::exception_ptr& error);
  void refreshView();

  FeedbackDialogOptions m_options;
  FeedbackType m_selectedType;
  bool m_includeAppContext;
  bool m_didEditContextPreference = false;
  QString m_subject;
  QString m_description;
  std::optional<QString> m_errorMessage;
  bool m_isSubmitting = false;
  std::optional<FeedbackSubmissionResponse> m_submittedResponse;
  bool m_dismissed = false;

  QWidget* m_form = nullptr;
  QWidget* m_sent = nullptr;
  QWidget* m_editingFooter = nullptr;
  QWidget* m_sentFooter = nullptr;
  VornFoundation::SegmentedControl* m_typeSelector = nullptr;
  QLineEdit* m_subjectField = nullptr;
  QWidget* m_subjectChrome = nullptr;
  QLabel* m_questionLabel = nullptr;
  VornFoundation::MultilineEditor* m_descriptionEditor = nullptr;
  VornFoundation::Input::Checkbox* m_contextCheckbox = nullptr;
  QWidget* m_bannerSlot = nullptr;
  QPointer<VornFoundation::Surface::Banner> m_banner;
  QLabel* m_sendsAs = nullptr;
  VornFoundation::ActionButton* m_cancel = nullptr;
  VornFoundation::ActionButton* m_submit = nullptr;
  QLabel* m_receivedLabel = nullptr;
  QLabel* m_referenceLabel = nullptr;
};

}  // namespace vorn
