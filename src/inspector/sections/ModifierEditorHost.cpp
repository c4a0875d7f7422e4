/*
 * Runs one row of a modifier list: a header with a switch or an add button at its end, and the
 * modifier's editor below it while the row is expanded. The modifier and the expansion state live
 * behind bindings in m_options, and refresh reads them again and pushes them into the header, the
 * switch and the body. Which end control exists and whether the header reacts to clicks are
 * settled once, in the constructor. Edits leave the editor through a wrapped binding that marks
 * them as the row's own, which lets syncBody keep the editor for them and replace it for changes
 * from elsewhere.
 */
#include "inspector/sections/ModifierEditorHost.h"

#include "design/controls/ActionButton.h"
#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/VornIcon.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "inspector/modifiers/ModifierEditorFactory.h"
#include "modifiers/ModifierDescriptor.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <utility>

namespace vorn {

namespace {

constexpr double kHeaderHeight = 42;

constexpr VornTypography::Role kHostTitleRole{VornTypography::Family::system,     11,    VornTypography::Weight::medium,
                                              VornTypography::TextStyle::caption, false, false};
constexpr VornTypography::Role kHostSummaryRole{
    VornTypography::Family::systemMonospaced, 11,    VornTypography::Weight::semibold,
    VornTypography::TextStyle::caption,       false, true};

}  // namespace

// The header's label: chevron, icon, title, and the summary of a collapsed row. A button only in an editable row.
class ModifierHostHeaderLabel : public QAbstractButton {
 public:
  explicit ModifierHostHeaderLabel(QWidget* parent) : QAbstractButton(parent), m_turn(new QVariantAnimation(this)) {
    setFocusPolicy(Qt::TabFocus);
    setMinimumHeight(static_cast<int>(kHeaderHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_turn->setEasingCurve(QEasingCurve::OutCubic);
    // m_rotation follows every animation step, so it holds the angle on screen even when a turn is
    // cut short.
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
      m_rotation = value.toDouble();
      update();
    });
  }

  void setContent(const QString& icon, const QColor& iconColor, const QString& title, const QColor& titleColor,
                  const QString& summary, const QColor& summaryColor, bool showsChevron) {
    m_icon = icon;
    m_iconColor = iconColor;
    setText(title);
    m_titleColor = titleColor;
    m_summary = summary;
    m_summaryColor = summaryColor;
    m_showsChevron = showsChevron;
    update();
  }

  // Turns the chevron to 90 degrees (down) or 0 (right) over the given time.
  void setPointsDown(bool down, double seconds) {
    const double target = down ? 90.0 : 0.0;
    // A refresh that asks for the target already set returns here, so it does not restart a
    // running turn. Before the first call the end value is invalid and the test lets it through.
    // The added 1 is there because qFuzzyCompare does not work against zero: it compares 1 with 1
    // or 91 with 91.
    if (m_turn->endValue().isValid() && qFuzzyCompare(m_turn->endValue().toDouble() + 1, target + 1)) return;
    m_turn->stop();
    // Starting from the current angle lets a turn reversed halfway swing back without a jump.
    m_turn->setStartValue(m_rotation);
    m_turn->setEndValue(target);
    m_turn->setDuration(static_cast<int>(std::lround(seconds * 1000)));
    // A label not yet on screen takes the final angle at once. The refresh in the host's
    // constructor comes through here, so a row created expanded appears with its chevron already
    // down.
    if (m_turn->duration() <= 0 || !isVisible()) {
      m_rotation = target;
      update();
      return;
    }
    m_turn->start();
  }

  double chevronRotation() const { return m_rotation; }
  bool showsChevron() const { return m_showsChevron; }

  QSize sizeHint() const override { return {160, static_cast<int>(kHeaderHeight)}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double mid = height() / 2.0;
    if (m_showsChevron) {
      painter.save();
      // The origin moves to the chevron's centre first, so the rotation turns it in place and not
      // around the label's corner.
      painter.translate(6, mid);
      painter.rotate(m_rotation);
      VornIcon(QStringLiteral("chevron.right"), 10, Palette::textTertiary()).paint(painter, QPointF(0, 0));
      painter.restore();
    }
    // The chevron's room is reserved even when none is drawn, which keeps icons and titles of all
    // rows in line: the icon box starts at 20 and the title at 42.
    double x = 12 + 8;
    VornIcon(m_icon, 11, m_iconColor).paint(painter, QPointF(x + 7, mid));
    x += 14 + 8;
    double right = width();
    // The summary is placed first and in full, and the title is elided into what remains. In a
    // label 200 wide with a summary of 50, the title runs from 42 to 142.
    if (!m_summary.isEmpty()) {
      const QFont summaryFont = kHostSummaryRole.font();
      const double summaryWidth = QFontMetricsF(summaryFont).horizontalAdvance(m_summary);
      painter.setFont(summaryFont);
      painter.setPen(m_summaryColor);
      painter.drawText(QRectF(right - summaryWidth, 0, summaryWidth, height()), Qt::AlignVCenter | Qt::AlignRight,
                       m_summary);
      right -= summaryWidth + 8;
    }
    const QFont titleFont = kHostTitleRole.font();
    painter.setFont(titleFont);
    painter.setPen(m_titleColor);
    // In a very narrow label the summary can reach past the title's start; the lower bound keeps
    // the width from going negative.
    const QString shown = QFontMetricsF(titleFont).elidedText(text(), Qt::ElideRight, std::max(0.0, right - x));
    painter.drawText(QRectF(x, 0, std::max(0.0, right - x), height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
  }

 private:
  QVariantAnimation* m_turn;
  double m_rotation = 0;
  QString m_icon;
  QColor m_iconColor;
  QColor m_titleColor;
  QString m_summary;
  QColor m_summaryColor;
  bool m_showsChevron = false;
};

CompactModifierSwitch::CompactModifierSwitch(bool isOn, const QString& label, const QString& identifier,
                                             std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent),
      m_isOn(isOn),
      m_label(label),
      m_knob(isOn ? 1.0 : 0.0),
      m_motion(VornFoundation::makeEaseOutAnimation(this)) {
  VornFoundation::installAccessibilityFactory();
  setFocusPolicy(Qt::TabFocus);
  setFixedSize(38, 30);
  VornFoundation::setAccessibility(this, identifier, label + QStringLiteral(" enabled"));
  updateHelp();
  connect(m_motion, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_knob = value.toDouble();
    update();
  });
  // A click runs the action and leaves m_isOn alone. The switch moves when the host's refresh
  // calls setOn with the modifier's stored state, so it shows what was stored and not what was
  // clicked.
  connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
    if (action) action();
  });
}

// The state and its colours change at once while the knob slides after them. A call with the
// current state returns early and leaves a running slide undisturbed.
void CompactModifierSwitch::setOn(bool on) {
  if (on == m_isOn) return;
  m_isOn = on;
  updateHelp();
  m_motion->stop();
  m_motion->setStartValue(m_knob);
  m_motion->setEndValue(on ? 1.0 : 0.0);
  m_motion->setDuration(VornFoundation::effectsScaledMilliseconds());
  // With no duration, or while hidden, the knob goes straight to its end.
  if (m_motion->duration() <= 0 || !isVisible()) {
    m_knob = on ? 1.0 : 0.0;
    update();
  } else {
    m_motion->start();
  }
}

void CompactModifierSwitch::updateHelp() {
  setToolTip((m_isOn ? QStringLiteral("Disable ") : QStringLiteral("Enable ")) + m_label);
}

void CompactModifierSwitch::enterEvent(QEnterEvent* event) {
  m_isHovered = isEnabled();
  update();
  QAbstractButton::enterEvent(event);
}

void CompactModifierSwitch::leaveEvent(QEvent* event) {
  m_isHovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void CompactModifierSwitch::changeEvent(QEvent* event) {
  // A switch disabled under a resting pointer would otherwise keep its hover colours until the
  // pointer left.
  if (event->type() == QEvent::EnabledChange && !isEnabled()) m_isHovered = false;
  QAbstractButton::changeEvent(event);
}

void CompactModifierSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(drawnOpacity());
  const QRectF track(4, 6, 30, 18);
  const QColor off = Palette::surfaceRaised();
  QColor fill;
  QColor border;
  if (m_isOn) {
    fill = Palette::withOpacity(Palette::accent(), m_isHovered ? 1.0 : 0.9);
    border = Palette::withOpacity(Palette::accent(), m_isHovered ? 0.72 : 0.54);
  } else {
    fill = Palette::withOpacity(off, m_isHovered ? 0.9 : 0.72);
    border = Palette::withOpacity(Palette::border(), m_isHovered ? 0.72 : 0.52);
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(track, 9, 9);
  painter.setPen(QPen(border, 0.5));
  painter.setBrush(Qt::NoBrush);
  // A pen of 0.5 is centred on its path, so the path is inset by 0.25 and the radius reduced to
  // match, which keeps the border inside the track.
  painter.drawRoundedRect(track.adjusted(0.25, 0.25, -0.25, -0.25), 8.75, 8.75);
  // The knob has radius 5 and stays 4 away from either end of the track, so its centre travels
  // from x = 13 (off) to x = 25 (on); at m_knob 0.5 it is at 19.
  const double leading = track.left() + 4 + 5;
  const double trailing = track.right() - 4 - 5;
  const QPointF centre(leading + (trailing - leading) * m_knob, track.center().y());
  painter.setPen(Qt::NoPen);
  painter.setBrush(m_isOn ? Palette::paper() : Palette::textTertiary());
  painter.drawEllipse(centre, 5, 5);
}

// Builds the header for the modifier as it is now. A row made without a modifier gets the add
// button and no switch, and refresh does not exchange the two later.
ModifierEditorHost::ModifierEditorHost(ModifierEditorHostOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  VornFoundation::installAccessibilityFactory();
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(0, 0, 0, 0);
  m_column->setSpacing(0);

  auto* header = new QWidget(this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  header->setMinimumHeight(static_cast<int>(kHeaderHeight));
  m_label = new ModifierHostHeaderLabel(header);
  row->addWidget(m_label, 1);

  const QString shownTitle = title();
  // The identifiers below are built from the shown title, so a changed display name changes them
  // as well.
  const QString slug = VornFoundation::accessibilitySlug(shownTitle);
  const std::optional<Modifier> modifier = currentModifier();
  if (modifier) {
    m_switch =
        new CompactModifierSwitch(modifier->isEnabled, shownTitle,
                                  QStringLiteral("inspector-modifier-visibility-") + slug, m_options.onToggle, header);
    m_switch->setEnabled(m_options.allowsMutation);
    row->addWidget(m_switch);
  } else {
    VornFoundation::ActionButtonOptions add;
    add.title = QStringLiteral("Add");
    add.role = VornFoundation::ActionButtonRole::text;
    add.systemImage = QStringLiteral("plus");
    add.size = VornFoundation::ActionButtonSize::compact;
    add.isEnabled = m_options.allowsMutation;
    add.accessibilityLabel = QStringLiteral("Add ") + shownTitle;
    add.accessibilityIdentifier = QStringLiteral("inspector-modifier-add-") + slug;
    // Add button and switch run the same callback; what toggling means for an absent or a present
    // modifier is up to the owner.
    add.action = m_options.onToggle;
    auto* button = new VornFoundation::ActionButton(std::move(add), header);
    button->setToolTip(QStringLiteral("Add ") + shownTitle);
    m_addButton = button;
    row->addWidget(button);
  }
  m_column->addWidget(header);

  if (isEditableEntry()) {
    m_label->setObjectName(QStringLiteral("inspector-modifier-expand-") + slug);
    m_label->setAccessibleName(shownTitle + QStringLiteral(" parameters"));
    connect(m_label, &QAbstractButton::clicked, this, &ModifierEditorHost::toggleExpansion);
  } else {
    // A header with nothing to expand lets the mouse through to the widgets behind it.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  setObjectName(QStringLiteral("inspector-modifier-row-") + slug);
  setAccessibleName(shownTitle);
  // Comes last because it fills the label and the switch created above, and adds the body if the
  // row starts expanded.
  refresh();
}

// Falls back from the display name to the kind identifier, so a modifier of an unknown kind can
// still be told apart in the list.
QString ModifierEditorHost::title(const ModifierDescriptor* descriptor, const std::optional<Modifier>& modifier) {
  if (descriptor) return descriptor->displayName();
  if (modifier) return modifier->kindID;
  return QStringLiteral("Unknown modifier");
}

// The row's state in words, for example "On, collapsed, editable"; without a modifier it says
// whether one can be added.
QString ModifierEditorHost::rowValue(const std::optional<Modifier>& modifier, bool isExpanded, bool allowsMutation) {
  if (!modifier) return allowsMutation ? QStringLiteral("Available to add") : QStringLiteral("Unavailable");
  return QStringList{modifier->isEnabled ? QStringLiteral("On") : QStringLiteral("Off"),
                     isExpanded ? QStringLiteral("expanded") : QStringLiteral("collapsed"),
                     allowsMutation ? QStringLiteral("editable") : QStringLiteral("read only")}
      .join(QStringLiteral(", "));
}

// For the title "Crop", a collapsed row gives "Expand Crop" when editable and "Show Crop details"
// when read only.
QString ModifierEditorHost::expandHelp(const QString& title, bool isExpanded, bool allowsMutation) {
  if (allowsMutation) return (isExpanded ? QStringLiteral("Collapse ") : QStringLiteral("Expand ")) + title;
  return (isExpanded ? QStringLiteral("Hide ") : QStringLiteral("Show ")) + title + QStringLiteral(" details");
}

double ModifierEditorHost::motionSeconds(double effectsIntensity) {
  return VornFoundation::effectsScaledDuration(VornFoundation::kStateAnimationSeconds, effectsIntensity);
}

QString ModifierEditorHost::title() const { return title(m_options.descriptor, currentModifier()); }

QString ModifierEditorHost::accessibilityValue() const {
  return rowValue(currentModifier(), m_options.isExpanded.get(), m_options.allowsMutation);
}

// Needs a known kind, a present modifier and an editor for it. allowsMutation plays no part: a
// read-only row still expands, with its editor disabled.
bool ModifierEditorHost::isEditableEntry() const {
  const std::optional<Modifier> modifier = currentModifier();
  return m_options.descriptor && modifier && inspector::ModifierEditorFactory::hasEditor(modifier->kindID);
}

QAbstractButton* ModifierEditorHost::expandButton() const { return isEditableEntry() ? m_label : nullptr; }

QString ModifierEditorHost::shownSummary() const {
  if (!isEditableEntry() || m_options.isExpanded.get()) return {};
  // The modifier can be dereferenced here because isEditableEntry, tested above, requires one.
  return m_options.descriptor->summary(*currentModifier()).value_or(QString());
}

// Reads through the binding on each call instead of keeping a copy, so callers get the value as it
// stands at that moment.
std::optional<Modifier> ModifierEditorHost::currentModifier() const {
  if (!m_options.modifier) return std::nullopt;
  return m_options.modifier->get();
}

void ModifierEditorHost::toggleExpansion() {
  m_options.isExpanded.set(!m_options.isExpanded.get());
  refresh();
}

// Brings the whole row in line with the bindings. It can be called repeatedly: the chevron, the
// switch and the body each do nothing when their state already matches.
void ModifierEditorHost::refresh() {
  const std::optional<Modifier> modifier = currentModifier();
  const bool editable = isEditableEntry();
  const bool expanded = m_options.isExpanded.get();
  const QString shownTitle = title();
  QColor titleColor;
  if (modifier) {
    titleColor = modifier->isEnabled ? Palette::textPrimary() : Palette::textSecondary();
  } else {
    titleColor = m_options.allowsMutation ? Palette::textPrimary() : Palette::textTertiary();
  }
  const QString icon = m_options.descriptor ? m_options.descriptor->iconName() : QStringLiteral("questionmark");
  const QColor summaryColor = modifier && modifier->isEnabled ? Palette::textTertiary() : Palette::textQuaternary();
  m_label->setContent(icon, modifier ? Palette::textSecondary() : Palette::textTertiary(), shownTitle, titleColor,
                      shownSummary(), summaryColor, editable);
  // A row that cannot be edited passes false even if its expansion flag is set, in step with
  // syncBody, which gives it no body.
  m_label->setPointsDown(editable && expanded, VornFoundation::effectsScaledDuration());
  if (editable) {
    m_label->setToolTip(expandHelp(shownTitle, expanded, m_options.allowsMutation));
    m_label->setProperty("accessibilityValue", expanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
  }
  if (m_switch && modifier) m_switch->setOn(modifier->isEnabled);
  syncBody();
  update();
}

// Ends in one of three ways: no body when the row is collapsed or not editable, the existing
// editor kept when it already shows the current value, or a new editor built for that value.
void ModifierEditorHost::syncBody() {
  const bool wantsBody = isEditableEntry() && m_options.isExpanded.get();
  if (!wantsBody) {
    if (m_body) delete m_body.data();
    // The editor is a child of the body and goes with it, so the pointer is cleared together with
    // it.
    m_editor = nullptr;
    return;
  }
  const Modifier current = *currentModifier();
  if (m_body) {
    // The editor's own writes come back here through the list; only a value changed elsewhere (an undo, an agent)
    // replaces the editor, so that it shows that value.
    if (m_editorWriting) m_editorValue = current;
    // During the row's own write the value just read has been taken over above, so the editor
    // survives even if the stored value came back different from the one it sent. An undo runs
    // outside such a write, finds the older m_editorValue and goes on to the replacement.
    if (m_editorValue == current) {
      m_body->setEnabled(true);
      if (m_editor) m_editor->setEnabled(m_options.allowsMutation);
      return;
    }
    // The old editor may be on the stack of the change that brought us here; it goes once control returns.
    m_body->hide();
    // Taken out of the layout now, because the old body lives on until its deferred deletion and
    // would hold its place beside the new one.
    m_column->removeWidget(m_body);
    m_body->deleteLater();
    m_body = nullptr;
    m_editor = nullptr;
  }
  auto* body = new QWidget(this);
  auto* stack = new QVBoxLayout(body);
  stack->setContentsMargins(0, 0, 0, 12);
  stack->setSpacing(8);
  // Records what the new editor starts from; the next refresh compares against it.
  m_editorValue = current;
  // The lambdas hold their own copy of the binding, since an editor awaiting deletion may outlast
  // the row and its m_options.
  VornFoundation::Binding<Modifier> bound = *m_options.modifier;
  QPointer<ModifierEditorHost> self(this);
  VornFoundation::Binding<Modifier> watched([bound] { return bound.get(); },
                                            [bound, self](const Modifier& next) {
                                              // An editor outliving its row has nothing left to write to.
                                              if (!self) return;
                                              // Set before the write, because the write can lead
                                              // back into refresh before it returns.
                                              self->m_editorValue = next;
                                              // The previous flag is kept and put back, so a write
                                              // nested in another restores true and only the
                                              // outermost one returns the flag to false.
                                              const bool wasWriting = std::exchange(self->m_editorWriting, true);
                                              bound.set(next);
                                              // Checked a second time because the write itself may
                                              // cause the row to be destroyed.
                                              if (self) self->m_editorWriting = wasWriting;
                                            });
  m_editor = inspector::ModifierEditorFactory::make(current.kindID, std::move(watched), body);
  // The factory may return no editor; the body then stays empty.
  if (m_editor) {
    m_editor->setEnabled(m_options.allowsMutation);
    stack->addWidget(m_editor);
  }
  m_body = body;
  m_column->addWidget(body);
  // A widget created under an already visible parent does not appear at once by itself.
  body->show();
}

void ModifierEditorHost::paintEvent(QPaintEvent*) {
  // The hairline under the row.
  QPainter painter(this);
  painter.fillRect(QRectF(0, height() - 0.5, width(), 0.5), Palette::withOpacity(Palette::border(), 0.42));
}

}  // namespace vorn
