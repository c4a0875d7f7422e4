/*
 * Builds the two account buttons of the project list and the popover behind one of them. The
 * summary header holds the inputs, derives a smaller set from them for its trigger, and gives the
 * popup callbacks that read the same inputs back, so new inputs must be stored before the trigger
 * or popup is updated. The open state lives outside, behind a binding; a click, a popover action
 * and the popup's own change write it there and then update the trigger. The plan card stands
 * alone and paints its own texts. Both buttons share one hover helper, whose animated progress
 * feeds their painting.
 */
#include "projects/ProjectAccountHeader.h"

#include "design/controls/ActivityRing.h"
#include "design/foundation/VornIcon.h"
#include "design/overlay/Popup.h"
#include "design/shared/AccountProfilePopover.h"
#include "design/shared/Avatar.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "platform/MainThread.h"
#include "projects/ProjectAccountStrip.h"
#include "projects/ProjectItemPresentation.h"
#include "projects/ProjectListSections.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace vorn {

namespace {

QColor primaryText() { return Palette::textPrimary(); }
QColor secondaryText() { return Palette::textSecondary(); }
QColor tertiaryText() { return Palette::textTertiary(); }
QColor tileFill() { return Palette::surfaceRaised(); }
QColor mutedFill() { return Palette::surfaceHighlight(); }
QColor strokeColor() { return Palette::border(); }
QColor berry() { return Palette::accent(); }
QColor darkBerry() { return Palette::accentDeep(); }
QColor violet() { return Palette::tintViolet(); }
QColor nearWhite() { return Palette::paper(); }

QLabel* headerLabel(const QString& text, const VornTypography::Role& role, const QColor& color, QWidget* parent) {
  QLabel* label = projectListLabel(text, role, color, parent);
  // Inside a button a child would take the button's text role, which this palette leaves dark.
  label->setForegroundRole(QPalette::WindowText);
  // Names and plan labels come from account data; as plain text, markup characters in them show
  // literally instead of being parsed.
  label->setTextFormat(Qt::PlainText);
  // The label covers part of the button, so presses must pass through it to reach the button.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

// A symbol in a fixed square, drawn centred; takes no clicks.
class HeaderSymbol : public QWidget {
 public:
  HeaderSymbol(QString name, double size, QColor color, int box, QWidget* parent)
      : QWidget(parent), m_icon(std::move(name), size, std::move(color)) {
    setFixedSize(box, box);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void setColor(const QColor& color) {
    m_icon.setColor(color);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_icon.paint(painter, QRectF(rect()).center());
  }

 private:
  VornIcon m_icon;
};

// Measures with the label's own font, so the label must have its font before its text is cut.
QString elided(const QLabel* label, const QString& text, int width) {
  return label->fontMetrics().elidedText(text, Qt::ElideRight, width);
}

// The widest either text line may get, in pixels. setInputs cuts the texts to it and sizeHint caps
// the text column with it, so both must use the same value.
constexpr int kTriggerTextWidth = 180;

}  // namespace

// The owner is also the QObject parent, so the helper is deleted with it and the plain m_owner
// pointer needs no guard.
ProjectAccountHoverFade::ProjectAccountHoverFade(QWidget* owner, std::function<double()> effectsIntensity)
    : QObject(owner), m_owner(owner), m_effectsIntensity(std::move(effectsIntensity)),
      m_animation(new QVariantAnimation(this)) {
  m_animation->setEasingCurve(QEasingCurve::OutCubic);
  connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_progress = value.toDouble();
    m_owner->update();
  });
}

// Starts from the current progress rather than from 0 or 1, so a reversal halfway does not jump:
// leaving at 0.4 fades from 0.4 down to 0. The intensity is asked anew at each change, and a
// missing function counts as 1.0.
void ProjectAccountHoverFade::setHovered(bool hovered) {
  if (hovered == m_hovered) return;
  m_hovered = hovered;
  const double intensity = m_effectsIntensity ? m_effectsIntensity() : 1.0;
  // Seconds become whole milliseconds, 0.15 giving 150; the floor of 1 keeps a zero or negative
  // result from reaching setDuration.
  const int ms = std::max(1, int(std::lround(ProjectItemPresentation::openingAnimationSeconds(intensity) * 1000)));
  m_animation->stop();
  m_animation->setDuration(ms);
  m_animation->setStartValue(m_progress);
  m_animation->setEndValue(hovered ? 1.0 : 0.0);
  m_animation->start();
}

ProjectAccountTrigger::ProjectAccountTrigger(Inputs inputs, std::function<double()> effectsIntensity,
                                             VornFoundation::AvatarImageLoader* loader, QWidget* parent)
    : QAbstractButton(parent), m_hover(new ProjectAccountHoverFade(this, std::move(effectsIntensity))) {
  assertMainThread();
  setObjectName(QStringLiteral("project-account-settings-button"));
  setAccessibleName(QStringLiteral("Account menu"));
  setToolTip(QStringLiteral("Account menu"));
  setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(8);
  VornFoundation::Avatar::Options avatar;
  avatar.size = 34;
  avatar.fillColor = Palette::withOpacity(berry(), 0.84);
  avatar.foregroundColor = nearWhite();
  avatar.font = VornTypography::system11Semibold.font();
  avatar.borderColor = Qt::transparent;
  avatar.borderWidth = 0.5;
  m_avatar = new VornFoundation::Avatar(avatar, loader, this);
  m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(m_avatar, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  m_name = headerLabel({}, VornTypography::body, primaryText(), this);
  m_name->setObjectName(QStringLiteral("project-account-name"));
  m_plan = headerLabel({}, VornTypography::system11, tertiaryText(), this);
  m_plan->setObjectName(QStringLiteral("project-account-plan"));
  texts->addWidget(m_name);
  texts->addWidget(m_plan);
  row->addLayout(texts);
  m_chevron = new HeaderSymbol(QStringLiteral("chevron.down"), 10, secondaryText(), 20, this);
  row->addWidget(m_chevron, 0, Qt::AlignVCenter);
  setFixedHeight(44);
  // The children ignore the mouse and do not know the button is down, so the press look is passed
  // on to them by hand.
  connect(this, &QAbstractButton::pressed, this, [this] { showPressed(true); });
  connect(this, &QAbstractButton::released, this, [this] { showPressed(false); });
  // Must come last: setInputs writes to the avatar, both labels and the chevron, which are null
  // until created above.
  setInputs(std::move(inputs));
}

void ProjectAccountTrigger::setInputs(Inputs inputs) {
  // Taken before the inputs are replaced, so that the change signal goes out only when the spoken
  // text really differs.
  const QString before = accessibilityValue();
  m_inputs = std::move(inputs);
  // Starts from the avatar's current options so that the size, colours and font set in the
  // constructor survive; only the initials and picture address change.
  VornFoundation::Avatar::Options avatar = m_avatar->options();
  avatar.initials = m_inputs.initials;
  avatar.imageURL = m_inputs.imageURL;
  m_avatar->setOptions(avatar);
  // Only the label gets the shortened text. The full name stays in m_inputs, from which
  // accessibilityValue reads it.
  m_name->setText(elided(m_name, m_inputs.displayName, kTriggerTextWidth));
  m_plan->setText(elided(m_plan, m_inputs.planLabel, kTriggerTextWidth));
  // The member is a plain QWidget pointer because HeaderSymbol is local to this source file. The
  // cast holds as long as the constructor creates the chevron as a HeaderSymbol.
  static_cast<HeaderSymbol*>(m_chevron)->setColor(m_inputs.isEnabled ? secondaryText() : tertiaryText());
  setEnabled(m_inputs.isEnabled);
  // The pointer may still be over the button when it is disabled, with no leave event to clear the
  // highlight.
  if (!m_inputs.isEnabled) m_hover->setHovered(false);
  // sizeHint depends on the label texts just set, so the layout has to ask for it again.
  updateGeometry();
  update();
  if (accessibilityValue() != before) Q_EMIT accessibilityValueChanged();
}

QString ProjectAccountTrigger::accessibilityValue() const {
  return QStringList{m_inputs.displayName, m_inputs.planLabel,
                     m_inputs.isExpanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed")}
      .join(QStringLiteral(", "));
}

QSize ProjectAccountTrigger::sizeHint() const {
  // Follows the row from left to right: margin, avatar, gap, text, gap, chevron, margin.
  // Everything but the text adds up to 86, so a 120 wide text gives 206 and the cap of 180 gives
  // 266. Changes to the constructor's margins, spacing or avatar size must be repeated here.
  const int text = std::min(kTriggerTextWidth, std::max(m_name->sizeHint().width(), m_plan->sizeHint().width()));
  return QSize(8 + 34 + 8 + text + 8 + 20 + 8, 44);
}

void ProjectAccountTrigger::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  m_hover->setHovered(isEnabled());
}

void ProjectAccountTrigger::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  m_hover->setHovered(false);
}

// Leaves out the corners cut off by the 8 px radius, matching the highlight drawn in paintEvent: a
// press at the very corner of the rectangle does not count.
bool ProjectAccountTrigger::hitButton(const QPoint& pos) const {
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 8, 8);
  return shape.contains(pos);
}

// Draws only the highlight behind the child widgets, which draw the avatar, texts and chevron
// themselves. Its opacity follows the fade up to 0.55.
void ProjectAccountTrigger::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (m_hover->progress() > 0) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::withOpacity(tileFill(), 0.55 * m_hover->progress()));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
  }
}

void ProjectAccountTrigger::showPressed(bool pressed) {
  // The press style draws the label at 0.72, with no animation of its own.
  const double opacity = pressed ? 0.72 : 1.0;
  m_avatar->setContentOpacity(opacity);
  for (QWidget* part : {static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_plan), m_chevron}) {
    // The effect is created at the first press and reused afterwards. The part owns it once it is
    // set, so it needs no deleting here.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(part->graphicsEffect());
    if (!effect) {
      effect = new QGraphicsOpacityEffect(part);
      part->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
    // Switched off on release, so that the part is drawn directly again instead of through the
    // effect.
    effect->setEnabled(pressed);
  }
}

ProjectAccountSummaryHeader::ProjectAccountSummaryHeader(Inputs inputs, std::function<double()> effectsIntensity,
                                                         VornFoundation::AvatarImageLoader* loader, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_effectsIntensity(std::move(effectsIntensity)),
      m_loader(loader) {
  assertMainThread();
  setObjectName(QStringLiteral("project-account-summary"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  m_trigger = new ProjectAccountTrigger(triggerInputs(), m_effectsIntensity, loader, this);
  row->addWidget(m_trigger);
  connect(m_trigger, &QAbstractButton::clicked, this, &ProjectAccountSummaryHeader::toggle);
  // The popup and popover callbacks hold this guarded pointer, so a call after the header is gone
  // does nothing or returns false or null.
  QPointer<ProjectAccountSummaryHeader> self(this);
  VornFoundation::PopupOptions popup;
  // Both functions go through m_inputs at each call instead of capturing the list's binding. When
  // setInputs brings a new binding, the popup uses it without being attached again.
  popup.isPresented = VornFoundation::Binding<bool>(
      [self] { return self && self->m_inputs.isAccountPopoverPresented.get(); },
      [self](const bool& presented) {
        if (!self) return;
        self->m_inputs.isAccountPopoverPresented.set(presented);
        // The trigger keeps its own copy of the open state, so a change coming from the popup has
        // to be passed on, or it would still read "Expanded" after a close.
        self->m_trigger->setInputs(self->triggerInputs());
      });
  popup.alignment = Qt::AlignRight | Qt::AlignTop;
  // The 50 is 6 more than the trigger's fixed height of 44.
  popup.popupOffset = QSizeF(0, 50);
  popup.content = [self]() -> QWidget* { return self ? self->makePopoverContent() : nullptr; };
  m_popup = VornFoundation::Popup::attach(m_trigger, std::move(popup));
}

// The one place where the header's inputs become the trigger's. Without a user the picture address
// is empty, the name is the fallback and the button is disabled; the initials and plan helpers
// take the missing user themselves.
ProjectAccountTrigger::Inputs ProjectAccountSummaryHeader::triggerInputs() const {
  const std::optional<UserDTO>& user = m_inputs.currentUser;
  ProjectAccountTrigger::Inputs trigger;
  trigger.initials = ProjectAccountText::initials(user);
  trigger.imageURL = user && user->avatarURL ? *user->avatarURL : QUrl();
  trigger.displayName = user ? user->effectiveDisplayName() : ProjectAccountText::fallbackDisplayName();
  trigger.planLabel = ProjectAccountText::planLabel(user, m_inputs.scheduledCancellationDate);
  trigger.isExpanded = m_inputs.isAccountPopoverPresented.get();
  trigger.isEnabled = user.has_value();
  return trigger;
}

void ProjectAccountSummaryHeader::refreshPicture() { m_trigger->avatar()->refreshPicture(); }

void ProjectAccountSummaryHeader::setInputs(Inputs inputs) {
  // Stored first, because triggerInputs and the popup's callbacks read m_inputs.
  m_inputs = std::move(inputs);
  m_trigger->setInputs(triggerInputs());
  if (m_popup) m_popup->refresh();
}

void ProjectAccountSummaryHeader::setPresented(bool presented) {
  // The binding is written first, since the trigger's inputs and the popup both read the open
  // state back through it.
  m_inputs.isAccountPopoverPresented.set(presented);
  m_trigger->setInputs(triggerInputs());
  if (m_popup) m_popup->refresh();
}

void ProjectAccountSummaryHeader::toggle() {
  // A disabled trigger sends no clicks, but this method is public and can be called directly.
  if (!m_inputs.currentUser) return;
  setPresented(!m_inputs.isAccountPopoverPresented.get());
}

void ProjectAccountSummaryHeader::selectPlan() {
  // The popover's action is disabled while billing loads; this check also covers direct calls and
  // leaves the popover open.
  if (m_inputs.isBillingLoading) return;
  // Copied first: the list rebuilds this header's inputs when the popover closes.
  const std::function<void()> selected = m_inputs.onPlanSelected;
  setPresented(false);
  if (selected) selected();
}

void ProjectAccountSummaryHeader::requestPasswordReset(const QString& email) {
  // Copied before closing for the same reason as in selectPlan. There is no billing check here, so
  // a reset can be requested while plans load.
  const std::function<void(const QString&)> reset = m_inputs.onRequestPasswordReset;
  setPresented(false);
  if (reset) reset(email);
}

// Builds a new widget at each call and passes it no parent, so the caller has to take it over. It
// shows the inputs of that moment; later changes need another call.
QWidget* ProjectAccountSummaryHeader::makePopoverContent() const {
  if (!m_inputs.currentUser) return nullptr;
  // The const is cast away because the popover's buttons later call methods that change the
  // header; nothing is changed during this call.
  QPointer<ProjectAccountSummaryHeader> self(const_cast<ProjectAccountSummaryHeader*>(this));
  VornFoundation::AccountProfilePlanPresentation plan;
  plan.status = ProjectAccountText::popoverStatus(
      ProjectAccountText::planLabel(m_inputs.currentUser, m_inputs.scheduledCancellationDate),
      m_inputs.creditBalanceText);
  plan.actionTitle = QStringLiteral("View plans");
  plan.isActionEnabled = !m_inputs.isBillingLoading;
  plan.isActionLoading = m_inputs.isBillingLoading;
  plan.action = [self] {
    if (self) self->selectPlan();
  };
  return new VornFoundation::AccountProfilePopover(
      *m_inputs.currentUser, plan,
      [self](const QString& email) {
        if (self) self->requestPasswordReset(email);
      },
      m_loader);
}

ProjectGetPlanCTA::ProjectGetPlanCTA(bool isLoading, std::function<void()> onGetPlan,
                                     std::function<double()> effectsIntensity, QWidget* parent)
    : QAbstractButton(parent), m_loading(isLoading),
      m_hover(new ProjectAccountHoverFade(this, std::move(effectsIntensity))) {
  assertMainThread();
  setObjectName(QStringLiteral("project-account-choose-plan-button"));
  setAccessibleDescription(QStringLiteral("Opens the plans dialog to unlock AI generation"));
  setToolTip(QStringLiteral("Choose a plan to unlock AI generation"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  VornFoundation::Surface::ActivityRingOptions ring;
  ring.indeterminate = true;
  ring.diameter = 14;
  m_spinner = new VornFoundation::Surface::ActivityRing(ring, this);
  m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
  // The callback needs no loading check, because refresh disables the button while loading and a
  // disabled button sends no clicks from the user.
  connect(this, &QAbstractButton::clicked, this, [onGetPlan = std::move(onGetPlan)] {
    if (onGetPlan) onGetPlan();
  });
  // Comes after the spinner is created, since refresh shows or hides it and places it.
  refresh();
}

void ProjectGetPlanCTA::setLoading(bool loading) {
  if (loading == m_loading) return;
  m_loading = loading;
  refresh();
}

// Brings everything that depends on m_loading in line with it, so the flag must be set before the
// call. The highlight is cleared because a button disabled under the pointer gets no leave event.
void ProjectGetPlanCTA::refresh() {
  setEnabled(!m_loading);
  if (m_loading) m_hover->setHovered(false);
  setAccessibleName(m_loading ? QStringLiteral("Loading generation plans") : QStringLiteral("Get a plan"));
  m_spinner->setVisible(m_loading);
  placeSpinner();
  update();
}

QString ProjectGetPlanCTA::titleText() const {
  return m_loading ? QStringLiteral("Loading generation plans") : QStringLiteral("Unlock AI generation");
}

QString ProjectGetPlanCTA::pillText() const {
  return m_loading ? QStringLiteral("Loading plans\u2026") : QStringLiteral("Get a plan");
}

QSize ProjectGetPlanCTA::sizeHint() const { return QSize(520, 12 + 36 + 12); }

// The sum is 310: margin, icon tile, gap, 120 for the texts, gap, pill, margin. At that width
// paintEvent has exactly 120 left between tile and pill, from 58 to 178. The numbers repeat those
// used there and must change with them.
QSize ProjectGetPlanCTA::minimumSizeHint() const { return QSize(16 + 30 + 12 + 120 + 12 + 104 + 16, 60); }

void ProjectGetPlanCTA::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  m_hover->setHovered(!m_loading);
}

void ProjectGetPlanCTA::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  m_hover->setHovered(false);
}

void ProjectGetPlanCTA::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double hover = m_hover->progress();
  // Moved in by half the 0.5 pen width, so that the whole border stays inside the widget.
  const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
  painter.setPen(Qt::NoPen);
  painter.setBrush(tileFill());
  painter.drawRoundedRect(box, 8, 8);
  // A tint over the fill just drawn, rising from 0.1 to 0.16 with the hover progress.
  painter.setBrush(Palette::withOpacity(darkBerry(), 0.1 + 0.06 * hover));
  painter.drawRoundedRect(box, 8, 8);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Palette::withOpacity(strokeColor(), 0.7 + 0.25 * hover), 0.5));
  painter.drawRoundedRect(box, 8, 8);

  // The icon tile.
  const QRectF tile(16, height() / 2.0 - 15, 30, 30);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Palette::withOpacity(violet(), 0.15 + 0.05 * hover));
  painter.drawEllipse(tile);
  // While loading, the spinner child sits at this spot, so the icon is left out.
  if (!m_loading) VornIcon(QStringLiteral("sparkles"), 14, violet()).paint(painter, tile.center());

  // The pill at the trailing edge.
  const QRectF pill(width() - 16 - 104, height() / 2.0 - 15, 104, 30);
  // The border and tints fade with the hover, but the pill's fill switches at once when the
  // progress passes one half. Loading takes precedence over both hover colours.
  const QColor pillFill = m_loading ? mutedFill() : hover > 0.5 ? berry() : darkBerry();
  painter.setBrush(pillFill);
  painter.setPen(QPen(Palette::withOpacity(berry(), m_loading ? 0.2 : 0.62), 0.5));
  painter.drawRoundedRect(pill, 15, 15);
  painter.setFont(VornTypography::system12Semibold.font());
  painter.setPen(m_loading ? secondaryText() : nearWhite());
  // The padding gives way before the text does: this platform's font sets "Loading plans…" wider than 80.
  const QFontMetricsF pillMetrics(painter.font());
  // The pill is 104 wide. A text of up to 80 keeps 12 on each side; one of 88 gets 4, which leaves
  // 96 and still shows it whole. Beyond 96 it is cut with an ellipsis.
  const double inset = pillMetrics.horizontalAdvance(pillText()) <= pill.width() - 24 ? 12 : 4;
  painter.drawText(pill.adjusted(inset, 0, -inset, 0), Qt::AlignCenter,
                   pillMetrics.elidedText(pillText(), Qt::ElideRight, pill.width() - 2 * inset));

  // The texts between.
  const double textLeft = tile.right() + 12;
  // Below the minimum width the pill can run into the text column. At a width of 150 the
  // difference would be -40, so it is held at 0.
  const double textWidth = std::max(0.0, pill.left() - 12 - textLeft);
  QFont titleFont = VornTypography::body.font();
  QFont bodyFont = VornTypography::system11.font();
  const QFontMetricsF titleMetrics(titleFont);
  const QFontMetricsF bodyMetrics(bodyFont);
  const double textHeight = titleMetrics.height() + 2 + bodyMetrics.height();
  // Centres both lines and their gap of 2 as one block. With line heights of 17 and 14 the block
  // is 33, so in a height of 60 the title starts at 13.5 and the second line at 32.5.
  double y = height() / 2.0 - textHeight / 2;
  painter.setFont(titleFont);
  painter.setPen(primaryText());
  painter.drawText(QRectF(textLeft, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   titleMetrics.elidedText(titleText(), Qt::ElideRight, textWidth));
  y += titleMetrics.height() + 2;
  painter.setFont(bodyFont);
  painter.setPen(secondaryText());
  painter.drawText(
      QRectF(textLeft, y, textWidth, bodyMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
      bodyMetrics.elidedText(QStringLiteral("Choose a plan to generate images, video, audio, and music."),
                             Qt::ElideRight, textWidth));
}

// The horizontal centre is the tile's left edge of 16 plus half its width, 15. A spinner 14 wide
// and high in a 60 high card lands at 24, 23. Must follow the tile's position in paintEvent.
void ProjectGetPlanCTA::placeSpinner() {
  // Centred in the icon tile.
  m_spinner->move(16 + 15 - m_spinner->width() / 2, height() / 2 - m_spinner->height() / 2);
}

void ProjectGetPlanCTA::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  // The spinner is a child placed by hand, with no layout to move it when the height changes.
  placeSpinner();
}

}  // namespace vorn
