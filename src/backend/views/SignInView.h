#pragma once

#include "backend/records/LegalRecords.h"
#include "backend/views/AuthViewPieces.h"
#include "design/inputs/TextField.h"
#include "design/shared/LegalDocumentViewer.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QLabel;
class QNetworkAccessManager;

namespace vorn {

class AuthLegalLink;
class SignInFieldGroup;
class SignInHost;

namespace VornFoundation {
class ActionButton;
class Badge;
class LegalDocumentPage;
class LegalDocumentViewer;
class SegmentedControl;
}  // namespace VornFoundation

// How the sign-in screen is hosted: filling a window with its own backdrop, or on the entry canvas of the shell,
// which draws the background.
enum class SignInPresentation { standalone, entryCanvas };

// The screen through which a person signs in with e-mail and password, creates an account, continues with Google,
// answers a second-factor challenge, asks for a reset mail and sets a new password after a reset link. It holds only
// what is typed and a few presentation flags; everything that outlives it is the host's (SignInHost), whose flows
// every action calls and whose fields the screen redraws from. The root view shows it in its authentication layer.
//
// One step shows at a time, the first that holds: the second factor while a challenge waits, the new password while
// a reset link's token waits, the forgot-password step while asked for, else the credentials of the mode.
class SignInView : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue)

 public:
  // The raw values are the segment labels, the screen's accessibility value and the credential step's submit title.
  enum class AuthMode { signIn, register_ };
  enum class Field { name, email, password, mfa, newPassword, confirmPassword };
  enum class AuthPendingAction { credentials, google, apple, mfa, forgotPassword, passwordReset };
  enum class Step { mfa, newPassword, forgotPassword, credentials };

  static QString rawValue(AuthMode mode);

  SignInView(SignInHost* host, SignInPresentation presentation, bool animatesOnAppear, AuthMode mode,
             bool isForgotPasswordMode, QWidget* parent = nullptr);
  ~SignInView() override;

  // --- State ---------------------------------------------------------------------------------------------------
  SignInHost* host() const { return m_host; }
  bool brandAppeared() const { return m_brandAppeared; }
  bool formAppeared() const { return m_formAppeared; }
  const std::optional<LegalDocumentsResponse>& legalDocuments() const { return m_legalDocuments; }
  const std::map<QString, std::shared_ptr<VornFoundation::LegalDocumentPage>>& legalDocumentPages() const {
    return m_legalDocumentPages;
  }
  VornFoundation::LegalDocumentPage* presentedLegalDocument() const { return m_presentedLegalDocument.get(); }
  AuthMode mode() const { return m_mode; }
  const QString& email() const { return m_email; }
  const QString& password() const { return m_password; }
  const QString& displayName() const { return m_displayName; }
  const QString& mfaCode() const { return m_mfaCode; }
  bool usesRecoveryCode() const { return m_usesRecoveryCode; }
  const QString& newPassword() const { return m_newPassword; }
  const QString& confirmPassword() const { return m_confirmPassword; }
  bool isForgotPasswordMode() const { return m_isForgotPasswordMode; }
  std::optional<AuthPendingAction> pendingAuthAction() const { return m_pendingAuthAction; }
  std::optional<Field> focusedField() const { return m_focus->focused; }
  SignInPresentation presentation() const { return m_presentation; }
  bool animatesOnAppear() const { return m_animatesOnAppear; }

  // --- Computed on every read ----------------------------------------------------------------------------------
  Step step() const;
  // The second-factor, new-password and forgot-password steps: no mode picker, Google button or consent.
  bool isSecondaryStep() const;
  bool canSubmit() const;
  std::optional<QString> validationMessage() const;
  QString pendingActionLabel() const;
  QString submitTitle() const;
  // Trimmed, six numeric characters; or for a recovery code at least twelve letters and digits together.
  static bool isMFACodeValid(const QString& code, bool usesRecoveryCode);
  QString accessibilityValue() const { return rawValue(m_mode); }

  // Ease-out lengths at effects intensity `intensity`: the form's (mode change, reveal, session status) and the
  // steps' (step changes, link hover).
  static double formAnimationSeconds(double intensity);
  static double stepAnimationSeconds(double intensity);
  double formAnimationSeconds() const;
  double stepAnimationSeconds() const;
  // The delay between the hero's and the form's reveal.
  static constexpr int kFormRevealDelayMilliseconds = 120;
  // The scale the hero and the form grow from as they appear.
  static constexpr double kRevealScale = 0.97;

  // --- Actions -------------------------------------------------------------------------------------------------
  void submit();
  // Return in a field that completes its step: submits only a complete step.
  void submitIfValid();
  void moveFocus(Field field);
  void setMode(AuthMode mode);
  void continueWithGoogle();
  // After a refused request: the focus back where the person typed (or on the Google button).
  void returnFocusAfterRefusal();
  void resendVerification();
  void revealOnAppear();
  void loadLegalDocumentsIfNeeded();
  void clearAuthError();
  void toggleRecoveryCode();
  void cancelMFAChallenge();
  void requestNewResetEmail();
  void showForgotPassword(bool shown);
  // The field the sign-in step's focus goes to when the person arrives on it: the address, or the password once
  // the address is there.
  Field credentialsFocus() const;
  void openLegalDocument(const LegalDocumentDTO& document);
  void dismissLegalDocument();

  // --- Parts, for tests and the gallery ------------------------------------------------------------------------
  QWidget* loadingStatus() const { return m_loadingStatus; }
  QWidget* contentColumn() const { return m_column; }
  QWidget* heroBlock() const { return m_hero; }
  QWidget* formCard() const { return m_card; }
  VornFoundation::LegalDocumentViewer* legalViewer() const { return m_viewer; }
  // The opacity the hero and the card are drawn at now (they ease in on reveal).
  double heroOpacity() const;
  double formOpacity() const;
  // The card's row width and its inset for this presentation.
  double cardWidth() const;
  double cardInset() const;

 Q_SIGNALS:
  // Any state of the screen changed (its own or the host's).
  void stateChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  // One text field of a step: what it edits, how it reads and where Return takes the person.
  struct FieldRow {
    Field field;
    QString* value;
    QString label;
    QString hint;
    QString placeholder;
    bool secure;
    QString systemImage;
    QString identifier;
    std::function<void()> returnAction;
  };
  // What the built step depends on: a change of any of these builds it anew.
  struct StepKey {
    Step step;
    AuthMode mode;
    bool usesRecoveryCode;
    friend bool operator==(const StepKey&, const StepKey&) = default;
  };

  void buildLoadingStatus();
  void buildHero();
  void buildCard();
  QWidget* buildLegalConsent();
  QWidget* buildStep(Step step);
  QWidget* buildStepHeader(const QString& title, QLabel** subtitle);
  SignInFieldGroup* makeFieldGroup(const FieldRow& row, QWidget* parent);
  VornFoundation::TextFieldOptions fieldOptions(Field field, QString* value) const;

  // Re-reads everything the screen shows from its own state and the host's.
  void refresh();
  void handleAuthNoticeChange();
  void handleMFAChallengeChange();
  void applyReveal(bool animate);
  // Shows or hides a part of the screen with its fade (and, when it grows, its scale from 97 %) over `seconds`.
  void reveal(QWidget* widget, bool shown, bool grows, double seconds);
  void withStepAnimation(const std::function<void()>& change);
  // Runs `change` with the form cross-fading to its new look while the card's height eases, over `seconds`.
  void withFormChange(double seconds, const std::function<void()>& change);
  QColor mutedTextColor() const;

  static QCoro::Task<> fetchLegal(QPointer<SignInView> self, quint64 generation,
                                  QCoro::Task<LegalDocumentsResponse> request);
  void finishLegal(quint64 generation, std::optional<LegalDocumentsResponse> response, const QString& failure);

  SignInHost* m_host;
  bool m_brandAppeared = false;
  bool m_formAppeared = false;
  std::optional<LegalDocumentsResponse> m_legalDocuments;
  std::map<QString, std::shared_ptr<VornFoundation::LegalDocumentPage>> m_legalDocumentPages;
  std::shared_ptr<VornFoundation::LegalDocumentPage> m_presentedLegalDocument;
  AuthMode m_mode;
  QString m_email;
  QString m_password;
  QString m_displayName;
  QString m_mfaCode;
  bool m_usesRecoveryCode = false;
  QString m_newPassword;
  QString m_confirmPassword;
  bool m_isForgotPasswordMode;
  std::optional<AuthPendingAction> m_pendingAuthAction;
  std::shared_ptr<VornFoundation::FocusGroup<Field>> m_focus;
  std::optional<Field> m_focusAfterRefusal;
  bool m_googleAfterRefusal = false;
  SignInPresentation m_presentation;
  bool m_animatesOnAppear;

  // The legal-documents load: a newer run (or the screen's end) makes an older one's answer stale.
  quint64 m_legalGeneration = 0;
  bool m_isLoadingLegal = false;
  bool m_hadMFAToken = false;
  bool m_hasAppeared = false;
  // A form change (a step, a mode) is drawing its cross-fade: the rows inside take their new places at once.
  bool m_inFormChange = false;
  QNetworkAccessManager* m_network;
  AuthBackdrop m_backdrop;

  QWidget* m_column = nullptr;
  QWidget* m_loadingStatus = nullptr;
  QWidget* m_hero = nullptr;
  QWidget* m_card = nullptr;
  QWidget* m_primaryPieces = nullptr;
  VornFoundation::SegmentedControl* m_modePicker = nullptr;
  QLabel* m_modeTitle = nullptr;
  QLabel* m_modeSubtitle = nullptr;
  VornFoundation::ActionButton* m_googleButton = nullptr;
  QWidget* m_stepSlot = nullptr;
  QWidget* m_stepContent = nullptr;
  std::optional<StepKey> m_builtStep;
  QList<SignInFieldGroup*> m_fieldGroups;
  QList<QAbstractButton*> m_stepButtons;
  QWidget* m_noticeSlot = nullptr;
  AnnouncedBanner* m_noticeBanner = nullptr;
  VornFoundation::ActionButton* m_resendButton = nullptr;
  QWidget* m_errorSlot = nullptr;
  AnnouncedBanner* m_errorBanner = nullptr;
  VornFoundation::ActionButton* m_submitButton = nullptr;
  QLabel* m_validationHint = nullptr;
  QWidget* m_legalConsent = nullptr;
  AuthLegalLink* m_termsLink = nullptr;
  AuthLegalLink* m_privacyLink = nullptr;
  QPointer<VornFoundation::LegalDocumentViewer> m_viewer;
};

}  // namespace vorn
