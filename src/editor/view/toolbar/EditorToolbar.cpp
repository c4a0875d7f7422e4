/*
 * Lays out the editor's top bar and keeps it in step with a state its owner supplies. build()
 * creates the lasting widgets once; setState() stores a new state and apply() pushes it into them,
 * ending in layoutRow(), which places the three parts by hand. Clicks travel the other way,
 * through the callbacks in m_services, and the bar shows their effect only when the owner passes a
 * new state. The account popover is the exception: its open flag is kept here and shared with the
 * popup through a binding.
 */
#include "editor/view/toolbar/EditorToolbar.h"

#include "design/controls/Badge.h"
#include "design/controls/GlyphButton.h"
#include "design/controls/SegmentedControl.h"
#include "design/overlay/Popup.h"
#include "design/shared/AccountProfilePopover.h"
#include "design/shared/Avatar.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/support/EditorReadOnlyInert.h"
#include "editor/view/toolbar/CreditBalanceButton.h"
#include "editor/view/toolbar/HeaderIconButton.h"
#include "editor/view/toolbar/MissingMediaHeaderWarningButton.h"
#include "platform/PlatformText.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace vorn {
namespace {

using VornFoundation::Binding;

// The tooltips name the shortcuts as this platform writes them.
QString undoToolTip() {
  return QStringLiteral("Undo (%1)").arg(PlatformText::shortcut(Qt::ControlModifier | Qt::Key_Z));
}
QString redoToolTip() {
  return QStringLiteral("Redo (%1)").arg(PlatformText::shortcut(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Z));
}

// Lets the owner leave a callback unset: an empty one is skipped instead of called.
template <typename Callback, typename... Args>
void callToolbarService(const Callback& callback, Args&&... args) {
  if (callback) callback(std::forward<Args>(args)...);
}

QString accountHelpText(const std::optional<UserDTO>& user) {
  return user ? user->effectiveDisplayName() : QStringLiteral("Profile");
}

}  // namespace

// The order matters: build() already reads both the services and the state, and apply() needs the
// widgets that build() creates.
EditorToolbar::EditorToolbar(EditorToolbarServices services, EditorToolbarState state, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_state(std::move(state)) {
  setObjectName(QStringLiteral("editor.toolbar"));
  setAccessibleName(QStringLiteral("Editor toolbar"));
  setFixedHeight(kHeight);
  build();
  apply();
}

EditorToolbar::~EditorToolbar() = default;

// Runs once, from the constructor. The avatar is not made here but in apply(), because it is
// replaced whenever the user changes.
void EditorToolbar::build() {
  // Leading cluster: back, then the name and badge in wide bars.
  m_leading = new QWidget(this);
  m_leadingLayout = new QHBoxLayout(m_leading);
  m_leadingLayout->setContentsMargins(0, 0, 0, 0);
  m_leadingLayout->setSpacing(4);
  m_back =
      new HeaderIconButton({QStringLiteral("chevron.left"), QStringLiteral("Project Launch"), true,
                            QStringLiteral("editor.toolbar.back"), [this] { callToolbarService(m_services.onBack); }},
                           m_leading);
  m_leadingLayout->addWidget(m_back);
  m_name = new QLabel(m_leading);
  m_name->setObjectName(QStringLiteral("editor.toolbar.project-name"));
  m_name->setFont(VornTypography::body.font());
  // palette() returns a const reference, so the colour is changed on a copy that is then set on
  // the label.
  QPalette namePalette = m_name->palette();
  namePalette.setColor(QPalette::WindowText, Palette::textPrimary());
  m_name->setPalette(namePalette);
  m_leadingLayout->addWidget(m_name);
  m_badge = new VornFoundation::Badge({QStringLiteral("Experimental"), VornFoundation::BadgeStyle::accent}, m_leading);
  m_badge->setObjectName(QStringLiteral("editor.toolbar.experimental-badge"));
  m_leadingLayout->addWidget(m_badge);

  // The section picker keeps no copy: it shows what the owner passes back.
  VornFoundation::SegmentedControlOptions picker;
  // Each segment's id is the section's enum value as an int, the same form the selection binding
  // below returns and casts back.
  picker.segments = {
      {QVariant(int(EditorSection::canvas)), QStringLiteral("Storyboard"), QStringLiteral("rectangle.3.group"), false,
       std::nullopt},
      {QVariant(int(EditorSection::editor)), QStringLiteral("Montage"), QStringLiteral("film.stack"), false,
       std::nullopt},
  };
  // Choosing a segment only reports it to the owner. The getter goes on returning
  // m_state.selectedSection, so a choice the owner does not accept leaves the old section as the
  // selection.
  picker.selection =
      Binding<QVariant>([this] { return QVariant(int(m_state.selectedSection)); },
                        [this](const QVariant& value) {
                          callToolbarService(m_services.onSectionSelected, static_cast<EditorSection>(value.toInt()));
                        });
  picker.segmentWidth = 104;
  picker.fillWidth = false;
  picker.height = 32;
  picker.minSegmentWidth = 48;
  picker.accessibilityIdentifier = QStringLiteral("editor.toolbar.workspace");
  m_picker = new VornFoundation::SegmentedControl(std::move(picker), this);

  // Trailing cluster.
  m_trailing = new QWidget(this);
  auto* trailing = new QHBoxLayout(m_trailing);
  trailing->setContentsMargins(0, 0, 0, 0);
  trailing->setSpacing(8);

  m_editGroup = new QWidget(m_trailing);
  m_editGroup->setObjectName(QStringLiteral("editor.toolbar.edit-group"));
  auto* edit = new QHBoxLayout(m_editGroup);
  edit->setContentsMargins(0, 0, 0, 0);
  edit->setSpacing(8);
  m_warning = new MissingMediaHeaderWarningButton(
      m_state.missingMediaWarningCount, [this] { callToolbarService(m_services.onMissingMediaLocate); }, m_editGroup);
  edit->addWidget(m_warning);
  // Undo and redo start with false; apply(), which the constructor calls next, puts canUndo and
  // canRedo in its place.
  m_undo =
      new HeaderIconButton({QStringLiteral("arrow.uturn.backward"), undoToolTip(), false,
                            QStringLiteral("editor.toolbar.undo"), [this] { callToolbarService(m_services.onUndo); }},
                           m_editGroup);
  edit->addWidget(m_undo);
  m_redo =
      new HeaderIconButton({QStringLiteral("arrow.uturn.forward"), redoToolTip(), false,
                            QStringLiteral("editor.toolbar.redo"), [this] { callToolbarService(m_services.onRedo); }},
                           m_editGroup);
  edit->addWidget(m_redo);
  // Covers the warning, undo and redo, which is why they sit in a group of their own. The cloud
  // glyph, export, feedback, credits and avatar are added to the trailing cluster outside it.
  EditorReadOnlyInert::wrap(m_editGroup, EditorInertLevel::controls);
  trailing->addWidget(m_editGroup);

  // The cloud glyph is optional twice over: the factory may be unset, and it may return null. In
  // both cases the row simply has no glyph.
  if (m_services.makeCloudGlyph) {
    m_cloud = m_services.makeCloudGlyph(m_trailing);
    if (m_cloud) trailing->addWidget(m_cloud);
  }
  m_export = new HeaderIconButton(
      {QStringLiteral("square.and.arrow.up"), QStringLiteral("Export"), true, QStringLiteral("editor.toolbar.export"),
       [this] { callToolbarService(m_services.onExportSelected); }},
      m_trailing);
  trailing->addWidget(m_export);
  // The settings of a header icon button, built directly.
  m_feedback = new VornFoundation::GlyphButton(
      {QStringLiteral("ellipsis.bubble"), HeaderIconButton::kSize, HeaderIconButton::kGlyphSize,
       VornTypography::Weight::regular, VornFoundation::GlyphButtonRole::standard, true, false, false, std::nullopt,
       Palette::accent(), QStringLiteral("Send Feedback"), QStringLiteral("editor.toolbar.feedback"),
       [this] { callToolbarService(m_services.onFeedbackSelected); }},
      m_trailing);
  m_feedback->setToolTip(QStringLiteral("Send Feedback"));
  trailing->addWidget(m_feedback);
  // The second field is the inverse of canShowCreditsAndBilling: an account that may not see
  // credits gets a pill that reads "Get plan" and leads to the plans.
  m_credits =
      new CreditBalanceButton({creditText(m_state), !m_state.canShowCreditsAndBilling, m_state.isCreditsPresented,
                               [this] { callToolbarService(m_services.onCreditsSelected); }},
                              m_trailing);
  trailing->addWidget(m_credits);
}

void EditorToolbar::setState(EditorToolbarState state) {
  // Has to be worked out before the move below overwrites the old user.
  const bool userChanged = !(state.currentUser == m_state.currentUser);
  m_state = std::move(state);
  if (userChanged) {
    // The avatar takes its initials, picture address and tooltip when it is created, so another
    // user needs a new one. Setting m_avatar to null is what makes apply() build it.
    delete m_avatar;
    m_avatar = nullptr;
    m_accountPopup = nullptr;
    // The new popup reads this flag through its binding, so it is cleared to keep one user's open
    // popover from carrying over to the next.
    m_accountPopoverPresented = false;
  }
  apply();
}

// Can run any number of times: it updates the existing widgets and creates the avatar only when
// there is none.
void EditorToolbar::apply() {
  m_name->setText(m_state.projectName);
  // The picker reads its selection through a binding and is not told when m_state changes, so it
  // is asked to read again.
  m_picker->refresh();

  m_warning->setCount(m_state.missingMediaWarningCount);
  // A hidden widget takes no room in a box layout, so at a count of 0 undo moves up into the
  // warning's place.
  m_warning->setVisible(m_state.missingMediaWarningCount >= 1);
  // Replaces all the options, not just the enabled flag, so the symbol, identifier and callback
  // here must match those in build(), or the button would change at the first apply().
  m_undo->setHeaderOptions({QStringLiteral("arrow.uturn.backward"), undoToolTip(), m_state.canUndo,
                            QStringLiteral("editor.toolbar.undo"), [this] { callToolbarService(m_services.onUndo); }});
  m_redo->setHeaderOptions({QStringLiteral("arrow.uturn.forward"), redoToolTip(), m_state.canRedo,
                            QStringLiteral("editor.toolbar.redo"), [this] { callToolbarService(m_services.onRedo); }});
  m_feedback->setVisible(showsFeedback(m_state.currentUser));
  m_credits->setOptions({creditText(m_state), !m_state.canShowCreditsAndBilling, m_state.isCreditsPresented,
                         [this] { callToolbarService(m_services.onCreditsSelected); }});

  if (!m_avatar) {
    const std::optional<UserDTO>& user = m_state.currentUser;
    m_avatar = new VornFoundation::AvatarButton(
        {accountInitials(user), QImage(), user && user->avatarURL ? *user->avatarURL : QUrl(), 34,
         QStringLiteral("Profile")},
        m_services.avatarLoader, m_trailing);
    m_avatar->setObjectName(QStringLiteral("editor.toolbar.profile"));
    m_avatar->setToolTip(accountHelpText(user));
    m_avatar->setProperty("accessibilityValue", accountHelpText(user));
    // With no user the avatar shows the fallback initials and cannot be clicked. The click handler
    // tests the user again before it toggles the popover.
    m_avatar->setEnabled(user.has_value());
    connect(m_avatar, &QAbstractButton::clicked, this, [this] {
      if (!m_state.currentUser) return;
      setAccountPopoverPresented(!m_accountPopoverPresented);
    });
    // The popup's callbacks hold a QPointer, which turns null when the toolbar is destroyed. A
    // late call then reads false, returns null or does nothing instead of touching a deleted
    // object.
    QPointer<EditorToolbar> self(this);
    m_accountPopup = VornFoundation::Popup::attach(
        m_avatar, {Binding<bool>([self] { return self && self->m_accountPopoverPresented; },
                                 [self](const bool& presented) {
                                   // When the popup itself reports a change, only the flag is
                                   // written. Going through setAccountPopoverPresented() would
                                   // call refresh() on the popup while it is still reporting.
                                   if (self) self->m_accountPopoverPresented = presented;
                                 }),
                   Qt::AlignRight | Qt::AlignTop,
                   QSizeF(0, 40),
                   {},
                   false,
                   std::nullopt,
                   false,
                   [self]() -> QWidget* {
                     // The content is made from the user held at the time of the call, not the one
                     // present when the popup was attached.
                     if (!self || !self->m_state.currentUser) return nullptr;
                     return new VornFoundation::AccountProfilePopover(
                         *self->m_state.currentUser, std::nullopt,
                         [self](const QString& email) {
                           if (self) self->requestPasswordReset(email);
                         },
                         self->m_services.avatarLoader);
                   }});
    // Adding at the end keeps the avatar last in the row even when it is rebuilt, since the other
    // trailing widgets were all added in build().
    m_trailing->layout()->addWidget(m_avatar);
  } else {
    // The account record read again may bring a new picture at the same address.
    m_avatar->avatar()->refreshPicture();
  }
  layoutRow();
}

// Opening needs a user, closing does not. An unchanged value returns early, and the flag is set
// before refresh() because the popup reads it through its binding.
void EditorToolbar::setAccountPopoverPresented(bool presented) {
  if (presented && !m_state.currentUser) return;
  if (presented == m_accountPopoverPresented) return;
  m_accountPopoverPresented = presented;
  if (m_accountPopup) m_accountPopup->refresh();
}

// The popover is marked closed before the owner's callback runs.
void EditorToolbar::requestPasswordReset(const QString& email) {
  setAccountPopoverPresented(false);
  callToolbarService(m_services.onRequestPasswordReset, email);
}

// "VS" stands in both when there is no user and when the display name yields no initials.
QString EditorToolbar::accountInitials(const std::optional<UserDTO>& user) {
  if (!user) return QStringLiteral("VS");
  const QString initials = VornFoundation::AccountProfilePopover::initials(user->effectiveDisplayName());
  return initials.isEmpty() ? QStringLiteral("VS") : initials;
}

// "Get plan" wins even if a balance text is present. With credits allowed, "--" is shown until the
// owner supplies a text.
QString EditorToolbar::creditText(const EditorToolbarState& state) {
  if (!state.canShowCreditsAndBilling) return QStringLiteral("Get plan");
  return state.creditBalanceText.value_or(QStringLiteral("--"));
}

// A permission that is not set counts as refused, so the button stays hidden without a user or
// without an explicit true.
bool EditorToolbar::showsFeedback(const std::optional<UserDTO>& user) {
  return user && user->canSubmitFeedback.value_or(false);
}

QSize EditorToolbar::sizeHint() const { return QSize(1280, kHeight); }

// A minimum width of 0 leaves the window free to become narrower than the row's contents; the
// clusters are placed by hand, so no layout of the bar imposes a width.
QSize EditorToolbar::minimumSizeHint() const { return QSize(0, kHeight); }

void EditorToolbar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Palette::backgroundDeep());
}

void EditorToolbar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutRow();
}

void EditorToolbar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The toolbar may be shown again inside another window. The filter then moves along, so state
  // changes of the former window no longer reach this bar.
  if (m_watchedWindow != window()) {
    if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = window();
    m_watchedWindow->installEventFilter(this);
  }
  layoutRow();
  // One refresh in the toolbar's life, asked for when it is first shown with credits on; a bar shown without
  // credits does not ask later.
  if (!m_didRequestCreditRefresh && m_state.canShowCreditsAndBilling) {
    // Set before the call, so a show event arriving while the callback runs does not ask a second
    // time.
    m_didRequestCreditRefresh = true;
    callToolbarService(m_services.refreshCreditBalance);
  }
}

// Entering or leaving full screen changes the leading inset, so the row is placed again. The event
// is only observed: the base class decides the result, and the window still receives it.
bool EditorToolbar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange) layoutRow();
  return QWidget::eventFilter(watched, event);
}

// Visibility and margins are settled first, because the leading cluster's size hint, read further
// down, depends on both. Measured earlier, the cluster would keep the width of its previous look.
void EditorToolbar::layoutRow() {
  const int contentWidth = width() - 2 * kHorizontalPadding;
  const bool showName = showsProjectName(contentWidth);
  m_name->setVisible(showName);
  m_badge->setVisible(showName);
  const bool fullScreen = window() && window()->isFullScreen();
  // The inset applies only in a window; in full screen the back button moves to the start of the
  // row.
  m_leadingLayout->setContentsMargins(fullScreen ? 0 : kWindowedLeadingInset, 0, 0, 0);

  const int rowTop = (kHeight - kRowHeight) / 2;
  const QSize leading = m_leading->sizeHint();
  m_leading->setGeometry(kHorizontalPadding, rowTop + (kRowHeight - leading.height()) / 2, leading.width(),
                         leading.height());
  const QSize picker = m_picker->sizeHint();
  // Centred on the whole bar without regard to the clusters, so a longer project name or balance
  // does not shift it. In a bar 1280 wide, a picker 208 wide starts at 536.
  m_picker->setGeometry((width() - picker.width()) / 2, rowTop + (kRowHeight - picker.height()) / 2, picker.width(),
                        picker.height());
  const QSize trailing = m_trailing->sizeHint();
  // Anchored at the right edge, so the cluster grows to the left when the credits text gets longer
  // or the warning appears.
  m_trailing->setGeometry(width() - kHorizontalPadding - trailing.width(),
                          rowTop + (kRowHeight - trailing.height()) / 2, trailing.width(), trailing.height());
}

}  // namespace vorn
