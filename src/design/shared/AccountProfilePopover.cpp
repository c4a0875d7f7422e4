/*
 * Builds the account card once, in its constructor, from the values passed in; nothing here
 * updates it later, so a changed name, e-mail or plan needs a new card. Whether a plan is given
 * picks one of two layouts, and both end in a password reset that passes the e-mail to the
 * caller's callback. File-local helpers make the elided labels, tinted tiles, dividers and avatar
 * that the layouts are put together from. The plan button holds its own copy of the caller's
 * action and follows the pointer to choose how it paints itself.
 */
#include "design/shared/AccountProfilePopover.h"

#include "design/controls/ActionButton.h"
#include "design/foundation/PresenceTransition.h"
#include "design/foundation/VornIcon.h"
#include "design/shared/Avatar.h"
#include "design/surfaces/PopupRow.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vorn::VornFoundation {

namespace {

// A symbol alone, optionally on a tile or a circle.
class AccountSymbolTile : public QWidget {
 public:
  // `side` fixes the tile in both directions, while `pointSize` sizes only the symbol, which is
  // painted about the tile's centre. A transparent `fill` leaves just the symbol visible, as the
  // verified seal uses it.
  AccountSymbolTile(const QString& symbol, double pointSize, QColor color, int side, QColor fill, bool circle,
                    QWidget* parent)
      : QWidget(parent), m_icon(symbol, pointSize, std::move(color)), m_fill(std::move(fill)), m_circle(circle) {
    // The symbol is part of the object name, so "key" gives "account-profile-symbol-key". Two
    // tiles with the same symbol share a name.
    setObjectName(QStringLiteral("account-profile-symbol-") + symbol);
    setFixedSize(side, side);
  }
  QString symbol() const { return m_icon.systemName(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    if (m_circle)
      painter.drawEllipse(QRectF(rect()));
    else
      painter.drawRoundedRect(QRectF(rect()), 5, 5);
    m_icon.paint(painter, QRectF(rect()).center());
  }

 private:
  VornIcon m_icon;
  QColor m_fill;
  bool m_circle;
};

// Builds a one-line label whose text is cut once, here, to 220 pixels; it is not cut again when
// the label is resized. The limit suits the narrowest place it is used: in the credentials header,
// 318 less 32 of margins, 42 of avatar and 12 of spacing leaves 232.
QLabel* accountLabel(const QString& text, const VornTypography::Role& role, const QColor& color,
                     Qt::TextElideMode elide, QWidget* parent, bool selectable = false) {
  auto* label = new QLabel(parent);
  // The font has to be set before the text is measured below, or the cut would be worked out with
  // another font's widths.
  label->setFont(role.font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  label->setToolTip(text);
  // One line, cut at the end or in the middle; the full text stays in the tooltip and, when selectable, copyable.
  label->setText(QFontMetrics(label->font()).elidedText(text, elide, 220));
  if (selectable) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

QWidget* accountDivider(QWidget* parent) {
  auto* divider = new QWidget(parent);
  divider->setFixedHeight(1);
  divider->setAutoFillBackground(true);
  QPalette palette = divider->palette();
  // The 0.7 multiplies the opacity the border colour already has instead of replacing it: a colour
  // at 0.5 is asked for at 0.35.
  palette.setColor(QPalette::Window, Palette::withOpacity(Palette::borderSoft(), 0.7 * Palette::borderSoft().alphaF()));
  divider->setPalette(palette);
  return divider;
}

// The braces fill Avatar::Options by position, so the order here must follow that struct's fields.
// The local picture is null, which leaves the choice between the remote picture and the initials;
// with no address or no loader the initials stay.
Avatar* accountAvatar(const UserDTO& user, double size, double fillOpacity, AvatarImageLoader* loader,
                      QWidget* parent) {
  const QString name = user.effectiveDisplayName();
  QUrl url;
  if (user.avatarURL) url = *user.avatarURL;
  return new Avatar(
      {AccountProfilePopover::initials(name), QImage(), url, size, Palette::withOpacity(Palette::accent(), fillOpacity),
       Palette::highlight(), VornTypography::body.font(), Qt::transparent, 0.5},
      loader, parent);
}

// An unset flag counts as not verified, so the seal appears only on an explicit true.
bool isVerified(const UserDTO& user) { return user.emailVerified.value_or(false); }

// Makes a row of a symbol tile beside a title over its value. The lower-cased title ends the
// object name: "Email" gives "account-profile-credential-email". The value is cut in the middle,
// which keeps both the start and the domain end of a long address in view.
QWidget* credentialRow(const QString& symbol, const QString& title, const QString& value, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("account-profile-credential-") + title.toLower());
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(12);
  layout->addWidget(new AccountSymbolTile(symbol, 12, Palette::textSecondary(), 24,
                                          Palette::withOpacity(Palette::surfaceHighlight(), 0.62), false, row));
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  column->addWidget(accountLabel(title, VornTypography::system11, Palette::textTertiary(), Qt::ElideRight, row));
  column->addWidget(
      accountLabel(value, VornTypography::captionEmphasis, Palette::textPrimary(), Qt::ElideMiddle, row, true));
  layout->addLayout(column);
  layout->addStretch();
  // A plain QWidget paints its palette's Window colour only with auto-fill on; without this the
  // tint set below would not show.
  row->setAutoFillBackground(true);
  QPalette palette = row->palette();
  palette.setColor(QPalette::Window, Palette::withOpacity(Palette::surface(), 0.56));
  row->setPalette(palette);
  return row;
}

}  // namespace

// Takes a snapshot of the presentation. Loading changes only the wording and the symbol; whether
// the button can be clicked follows `isActionEnabled` alone, so a caller sets both.
AccountProfilePlanButton::AccountProfilePlanButton(const AccountProfilePlanPresentation& presentation, QWidget* parent)
    : QAbstractButton(parent), m_loading(presentation.isActionLoading) {
  setObjectName(QStringLiteral("account-profile-plan-button"));
  setFocusPolicy(Qt::TabFocus);
  setText(m_loading ? QStringLiteral("Loading…") : presentation.actionTitle);
  setAccessibleName(m_loading ? QStringLiteral("Loading generation plans") : presentation.actionTitle);
  setEnabled(presentation.isActionEnabled);
  setFont(VornTypography::captionEmphasis.font());
  // The action is copied because the presentation belongs to the caller and may be gone by the
  // time of a click. In the popover it is a constructor argument that ends with the constructor.
  const auto action = presentation.action;
  connect(this, &QAbstractButton::clicked, this, [action] {
    // Calling an empty std::function throws, so a presentation without an action gives a button
    // that does nothing.
    if (action) action();
  });
}

QString AccountProfilePlanButton::symbolName() const {
  return m_loading ? QStringLiteral("arrow.triangle.2.circlepath") : QStringLiteral("arrow.up.right");
}

// Adds up the same pieces that paintEvent() lays out: 8 of padding, the text, a gap of 6, the
// symbol's box and 8 again. A 60-pixel text with a 14-pixel box gives 96 by 30. Change both
// methods together, or the symbol will be cut off or sit off balance.
QSize AccountProfilePlanButton::sizeHint() const {
  const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
  return {8 + textWidth + 6 + int(VornIcon::boxSize(10).width()) + 8, 30};
}

void AccountProfilePlanButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  // Entering a disabled button does not count as hovering.
  m_hovered = isEnabled();
  update();
}

void AccountProfilePlanButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  m_hovered = false;
  update();
}

void AccountProfilePlanButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Enablement is checked again because the button may be disabled while the pointer is still
  // inside, when `m_hovered` is still true.
  const bool hovered = m_hovered && isEnabled();
  if (hovered) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::withOpacity(Palette::tintBlue(), 0.12));
    painter.drawRoundedRect(QRectF(rect()), 5, 5);
  }
  const QColor color =
      isEnabled() ? Palette::withOpacity(Palette::tintBlue(), hovered ? 1.0 : 0.88) : Palette::textTertiary();
  painter.setPen(color);
  painter.setFont(font());
  const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
  painter.drawText(QRectF(8, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
  const double iconWidth = VornIcon::boxSize(10).width();
  // The icon is placed by its centre, hence half its width past the padding, text and gap: with a
  // 60-pixel text and a 14-pixel box that is x = 81.
  VornIcon(symbolName(), 10, color).paint(painter, QPointF(8 + textWidth + 6 + iconWidth / 2, height() / 2.0));
}

// Takes the first character of the first two words: "ada king lovelace" gives "AK" and "ada" gives
// "A". Only spaces part words, and runs of them count as one.
QString AccountProfilePopover::initials(const QString& displayName) {
  const QString trimmed = displayName.trimmed();
  if (trimmed.isEmpty()) return QStringLiteral("VS");
  // Trimming and the blank check come first, so there is at least one word here, and skipping
  // empty parts means front() is never called on an empty string.
  const QStringList words = trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  QString result;
  for (int i = 0; i < std::min<qsizetype>(2, words.size()); ++i) result += words[i].front();
  return result.toUpper();
}

AccountProfilePopover::AccountProfilePopover(const UserDTO& user, std::optional<AccountProfilePlanPresentation> plan,
                                             std::function<void(const QString&)> onRequestPasswordReset,
                                             AvatarImageLoader* loader, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("account-profile-popover"));
  // The width depends on the same test as the layout below, so the two have to change together.
  setFixedWidth(plan ? kPlanWidth : kCredentialsWidth);
  // The card grows from 96 % about its top-trailing corner, under the account button, as it fades in.
  setOwnPresenceTransition(this, PresenceTransition::scaled(0.96, PresenceAnchor::topTrailing));
  const QString email = user.email;
  // The callback and the e-mail are captured by value, since the reset is clicked long after
  // `user` and the constructor's arguments may be gone. A missing callback turns the click into a
  // no-op.
  const auto reset = [onRequestPasswordReset, email] {
    if (onRequestPasswordReset) onRequestPasswordReset(email);
  };
  const QString name = user.effectiveDisplayName();
  auto* layout = new QVBoxLayout(this);

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  auto* names = new QVBoxLayout;
  names->setSpacing(3);
  names->addWidget(accountLabel(name, VornTypography::body, Palette::textPrimary(), Qt::ElideRight, this));

  // The credentials layout is complete within this branch and returns. Everything after it may
  // therefore dereference `plan` without another check.
  if (!plan) {
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    header->addWidget(accountAvatar(user, 42, 0.92, loader, this));
    names->addWidget(accountLabel(QStringLiteral("Account credentials"), VornTypography::system11,
                                  Palette::textTertiary(), Qt::ElideRight, this));
    header->addLayout(names);
    header->addStretch();
    layout->addLayout(header);
    auto* rows = new QVBoxLayout;
    rows->setSpacing(8);
    // The symbol alone tells a verified address from an unverified one here; the plan layout adds
    // a seal beside the address instead.
    rows->addWidget(credentialRow(isVerified(user) ? QStringLiteral("checkmark.seal.fill") : QStringLiteral("envelope"),
                                  QStringLiteral("Email"), email, this));
    // The password row holds a fixed text, never a password; the user record is not consulted for
    // it.
    rows->addWidget(
        credentialRow(QStringLiteral("key"), QStringLiteral("Password"), QStringLiteral("Reset by email"), this));
    layout->addLayout(rows);
    ActionButtonOptions options;
    options.title = QStringLiteral("Reset Password");
    options.role = ActionButtonRole::secondary;
    options.systemImage = QStringLiteral("key.fill");
    options.size = ActionButtonSize::compact;
    // The plan layout gives its reset row this same string as its object name, so a change here
    // belongs there too.
    options.accessibilityIdentifier = QStringLiteral("account-profile-reset-password-button");
    options.action = reset;
    auto* button = new ActionButton(options, this);
    button->setToolTip(QStringLiteral("Send password reset email"));
    // The left alignment keeps the button at its own width; without it the layout would stretch it
    // across the card.
    layout->addWidget(button, 0, Qt::AlignLeft);
    return;
  }

  // No outer margins, so that the dividers and the tinted plan row reach the card's edges. Each
  // section brings its own padding instead.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  header->setContentsMargins(16, 16, 16, 16);
  header->addWidget(accountAvatar(user, 44, 0.84, loader, this));
  auto* emailLine = new QHBoxLayout;
  emailLine->setSpacing(6);
  emailLine->addWidget(
      accountLabel(email, VornTypography::system11, Palette::textTertiary(), Qt::ElideMiddle, this, true));
  if (isVerified(user)) {
    auto* seal = new AccountSymbolTile(QStringLiteral("checkmark.seal.fill"), 10, Palette::textSecondary(), 12,
                                       Qt::transparent, false, this);
    // The tile paints a symbol and has no text, so this name is what assistive technology can read
    // out.
    seal->setAccessibleName(QStringLiteral("Email verified"));
    emailLine->addWidget(seal);
  }
  emailLine->addStretch();
  names->addLayout(emailLine);
  header->addLayout(names);
  header->addStretch();
  layout->addLayout(header);
  layout->addWidget(accountDivider(this));

  auto* planRow = new QWidget(this);
  planRow->setObjectName(QStringLiteral("account-profile-plan-row"));
  planRow->setAutoFillBackground(true);
  QPalette planPalette = planRow->palette();
  planPalette.setColor(QPalette::Window, Palette::withOpacity(Palette::tintBlue(), 0.075));
  planRow->setPalette(planPalette);
  auto* planLayout = new QHBoxLayout(planRow);
  planLayout->setContentsMargins(16, 16, 16, 16);
  planLayout->setSpacing(12);
  planLayout->addWidget(new AccountSymbolTile(QStringLiteral("sparkles.tv"), 12, Palette::tintBlue(), 32,
                                              Palette::withOpacity(Palette::tintBlue(), 0.12), true, planRow));
  auto* planText = new QVBoxLayout;
  planText->setSpacing(3);
  planText->addWidget(accountLabel(QStringLiteral("AI generation"), VornTypography::body, Palette::textPrimary(),
                                   Qt::ElideRight, planRow));
  planText->addWidget(
      accountLabel(plan->status, VornTypography::system11, Palette::textSecondary(), Qt::ElideRight, planRow));
  planLayout->addLayout(planText);
  planLayout->addStretch();
  // The button copies what it needs from `*plan`, which does not outlive this constructor.
  planLayout->addWidget(new AccountProfilePlanButton(*plan, planRow));
  layout->addWidget(planRow);
  layout->addWidget(accountDivider(this));

  Surface::PopupRowOptions resetRow;
  resetRow.title = QStringLiteral("Reset password");
  resetRow.systemImage = QStringLiteral("key.fill");
  resetRow.action = reset;
  auto* row = new Surface::PopupRow(resetRow, this);
  row->setObjectName(QStringLiteral("account-profile-reset-password-button"));
  // The holder insets the row by 8 on each side, which the card's own layout, with its zero
  // margins, does not do.
  auto* rowHolder = new QVBoxLayout;
  rowHolder->setContentsMargins(8, 8, 8, 8);
  rowHolder->addWidget(row);
  layout->addLayout(rowHolder);
}

}  // namespace vorn::VornFoundation
