#pragma once

#include "backend/records/AccountRecords.h"
#include "design/controls/ActionButton.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QLabel;

namespace vorn {

// One column of the project list's account strip: an icon, a title with an optional note, a status line with an
// optional usage meter, and one button. The list fills it from the account's state on every change.
struct AccountColumnModel {
  struct Action {
    QString title;
    QString systemImage;
    VornFoundation::ActionButtonRole role = VornFoundation::ActionButtonRole::secondary;
    bool isEnabled = true;
    bool isLoading = false;
    // Also the button's tooltip.
    QString accessibilityLabel;
    QString accessibilityIdentifier;
    std::function<void()> perform;
  };

  QString systemImage;
  QColor iconTint;
  QString title;
  std::optional<QString> aux;
  QString detail;
  QColor detailTint;
  // Usage as a share of the allowance; may exceed 1. No meter when absent.
  std::optional<double> meterFraction;
  bool isMeterOver = false;
  Action action;
  QString accessibilityIdentifier;
};

// The texts and columns of the account header and strip, built from the account's values.
namespace ProjectAccountText {

// Month abbreviation and day in the fixed "en_US_POSIX" locale and the local time zone ("Mar 5"); the year is
// never shown.
QString shortDate(const QDateTime& date);
// The credits column's note: "Cancels <date>" when a cancellation is scheduled (even without a user), else
// "Renews <date>" for a user with a next grant, else none.
std::optional<QString> creditsRenewalText(const std::optional<UserDTO>& user,
                                          const std::optional<QDateTime>& cancellationDate);
// The cloud storage column for the account's project count, bytes in use and storage limit.
AccountColumnModel storageColumn(std::int64_t projectCount, std::int64_t bytesUsed,
                                 std::optional<std::int64_t> limitBytes, std::function<void()> onManage,
                                 std::function<void()> onViewPlans);
// The storage column while the account's cloud list cannot be had: its status line says so in the warning colour,
// under the cloud-off symbol, in place of usage it cannot vouch for; its button stays.
AccountColumnModel cloudUnreachableColumn(AccountColumnModel storage);
QString cloudUnreachableText();
// The storage column while the account's first cloud list is late: its status line says the cloud's projects have
// not come yet, in place of usage that would read as an empty cloud; its button stays.
AccountColumnModel cloudListLateColumn(AccountColumnModel storage);
QString cloudListLateText();
// The AI credits column (paid plans): the balance text ("--" when unknown), the renewal note and the Manage
// button, which shows the loading state while the plans dialog is being prepared.
AccountColumnModel creditsColumn(const std::optional<QString>& creditBalanceText, std::optional<QString> renewal,
                                 bool isLoadingPlans, std::function<void()> onManage);

// The name shown when nobody is signed in, and its initial.
QString fallbackDisplayName();
// Up to two upper-cased initials of the trimmed display name's first words; the fallback initial without a user
// or for a blank name.
QString initials(const std::optional<UserDTO>& user);
// The tier's display name, or "No plan"; " plan" appended unless it already ends in "plan" in any case; then
// " · Cancels <date>" for a scheduled cancellation.
QString planLabel(const std::optional<UserDTO>& user, const std::optional<QDateTime>& cancellationDate);
// The account popover's plan status: the plan label, " · ", and "No credits" for "0", "Credits unavailable" for
// "--", otherwise the balance followed by " credits".
QString popoverStatus(const QString& planLabel, const QString& creditBalanceText);

}  // namespace ProjectAccountText

// The small usage bar of a column: a 64 × 4 capsule track with the clamped share filled from the leading edge,
// amber when over the allowance and blue otherwise. Hidden from assistive technologies.
class InlineAccountMeter : public QWidget {
  Q_OBJECT

 public:
  InlineAccountMeter(double fraction, bool isOver, QWidget* parent = nullptr);

  void setValue(double fraction, bool isOver);
  // The drawn share: 0 for a value that is not finite, otherwise the value within 0 to 1.
  static double clampedFraction(double fraction);
  double drawnFraction() const { return clampedFraction(m_fraction); }
  bool isOver() const { return m_isOver; }
  QColor fillColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double m_fraction;
  bool m_isOver;
};

// One column of the account strip drawn from its model; its button shows its title or, when space is short, only
// its symbol. Named after the model's identifier.
class AccountColumn : public QWidget {
  Q_OBJECT

 public:
  AccountColumn(AccountColumnModel model, bool showsActionLabel, QWidget* parent = nullptr);

  const AccountColumnModel& model() const { return m_model; }
  bool showsActionLabel() const { return m_showsActionLabel; }
  void setShowsActionLabel(bool shows);
  // The narrowest width at which the column shows everything with or without the button's title.
  int requiredWidth(bool showsActionLabel) const;

  VornFoundation::ActionButton* actionButton() const { return m_button; }
  InlineAccountMeter* meter() const { return m_meter; }
  QLabel* detailLabel() const { return m_detail; }
  QLabel* auxLabel() const { return m_aux; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  VornFoundation::ActionButtonOptions buttonOptions() const;

  AccountColumnModel m_model;
  bool m_showsActionLabel;
  QLabel* m_title = nullptr;
  QLabel* m_aux = nullptr;
  QLabel* m_detail = nullptr;
  InlineAccountMeter* m_meter = nullptr;
  VornFoundation::ActionButton* m_button = nullptr;
};

// The account strip: the credits column and the storage column, each optional. With both it takes the first of
// three layouts that fits its width: side by side with a divider, side by side with symbol-only buttons, then
// stacked with their titles back. A hairline runs along its top and bottom. Named "project-account-row".
class ProjectAccountRow : public QWidget {
  Q_OBJECT

 public:
  enum class Layout { sideBySide, sideBySideSymbolsOnly, stacked };

  ProjectAccountRow(std::optional<AccountColumnModel> credits, std::optional<AccountColumnModel> storage,
                    QWidget* parent = nullptr);

  void setColumns(std::optional<AccountColumnModel> credits, std::optional<AccountColumnModel> storage);
  AccountColumn* credits() const { return m_credits; }
  AccountColumn* storage() const { return m_storage; }
  Layout layout() const { return m_layout; }
  // The layout taken at `width`; stacked with one column or none.
  Layout layoutForWidth(int width) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void place();

  AccountColumn* m_credits = nullptr;
  AccountColumn* m_storage = nullptr;
  Layout m_layout = Layout::stacked;
};

}  // namespace vorn
