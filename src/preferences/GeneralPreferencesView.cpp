/*
 * Builds the update, agent access and preview cache sections and connects them to the settings and
 * services behind them. The controls read their values through bindings, so after a value changes
 * elsewhere the control has to be refreshed to show it. Cache calls answer later through
 * callbacks, which hold a QPointer because the pane may be gone by then. Agent access is kept both
 * as the shown value and as the last value applied, which separates loading the state from
 * changing it. Each showing reads the state again.
 */
#include "preferences/GeneralPreferencesView.h"

#include "design/controls/ActionButton.h"
#include "design/controls/SegmentedControl.h"
#include "design/controls/Switch.h"
#include "design/tokens/Palette.h"
#include "platform/ByteCountText.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/SoftwareUpdater.h"
#include "preferences/AgentConnectSection.h"
#include "preferences/PreferencesLook.h"
#include "preferences/PreferencesServices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <QVBoxLayout>

namespace vorn {
namespace {

using VornFoundation::ActionButton;
using VornFoundation::ActionButtonOptions;
using VornFoundation::ActionButtonRole;
using VornFoundation::ActionButtonSize;
using VornFoundation::Binding;
using VornFoundation::SegmentedControl;
using VornFoundation::SegmentedControlOptions;
using VornFoundation::Input::Switch;
using VornFoundation::Input::SwitchOptions;

}  // namespace

GeneralPreferencesView::GeneralPreferencesView(PreferencesServices& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
  assertMainThread();
  setObjectName(QStringLiteral("preferences.general"));
  setFixedWidth(480);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(20);
  layout->addWidget(PreferencesLook::section(QStringLiteral("Updates"), buildUpdates()));
  layout->addWidget(PreferencesLook::section(QStringLiteral("Agent Access"), buildAgentAccess()));
  layout->addWidget(PreferencesLook::section(QStringLiteral("Preview cache"), buildPreviewCache()));
  layout->addStretch(1);
  // Comes last because it uses the widgets made by buildUpdates and buildPreviewCache without
  // checking them.
  refreshControls();
}

QWidget* GeneralPreferencesView::buildUpdates() {
  auto* body = new QWidget;
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  // The same words Help > Check for Updates answers with: on this platform the package manager brings updates.
  auto* note = PreferencesLook::label(SoftwareUpdater().checkForUpdates() +
                                          QStringLiteral(" The settings below are kept for builds that update "
                                                         "themselves."),
                                      VornTypography::system12, Palette::textSecondary());
  note->setObjectName(QStringLiteral("preferences.general.updates-note"));
  note->setWordWrap(true);
  layout->addWidget(note);
  // The lambdas refer to the settings object itself, not to this local name, so they stay valid
  // after the method returns for as long as the services keep that object.
  QSettings& defaults = m_services.defaults();
  // The updater's own keys; the pane only stores them.
  m_autoCheckSwitch =
      new Switch(SwitchOptions{std::nullopt,
                               Binding<bool>([this] { return autoCheckForUpdates(); },
                                             [this, &defaults](const bool& on) {
                                               defaults.setValue(QString::fromLatin1(kAutoCheckKey), on);
                                               // The install row is enabled only while checking is
                                               // on, so it has to be brought up to date once the
                                               // new value is stored. The install switch below
                                               // affects no other control and needs no such call.
                                               refreshControls();
                                             }),
                               std::nullopt, Palette::accent()});
  m_autoInstallSwitch = new Switch(SwitchOptions{
      std::nullopt,
      Binding<bool>([this] { return autoInstallUpdates(); },
                    [&defaults](const bool& on) { defaults.setValue(QString::fromLatin1(kAutoInstallKey), on); }),
      std::nullopt, Palette::accent()});
  layout->addWidget(PreferencesLook::settingRow(PreferencesLook::label(QStringLiteral("Automatically check for updates on launch"),
                                                      VornTypography::system13, Palette::textPrimary()),
                               m_autoCheckSwitch));
  // The whole row is kept, not just its switch, so that refreshControls can disable the text
  // together with the control.
  m_autoInstallRow = PreferencesLook::settingRow(PreferencesLook::label(QStringLiteral("Automatically download and install updates"),
                                                       VornTypography::system13, Palette::textPrimary()),
                                m_autoInstallSwitch);
  layout->addWidget(m_autoInstallRow);
  return body;
}

QWidget* GeneralPreferencesView::buildAgentAccess() {
  auto* body = new QWidget;
  // Kept as a member because setAgentAccessEnabled adds the connect section under the switch row
  // later, when access is turned on.
  m_agentLayout = new QVBoxLayout(body);
  m_agentLayout->setContentsMargins(0, 0, 0, 0);
  m_agentLayout->setSpacing(2);
  // The switch shows the pane's own copy of the value. Turning it goes through
  // setAgentAccessEnabled, which updates that copy, the section and the owner together.
  m_agentSwitch = new Switch(SwitchOptions{
      std::nullopt,
      Binding<bool>([this] { return m_agentAccessEnabled; }, [this](const bool& on) { setAgentAccessEnabled(on); }),
      QStringLiteral("preferences.general.agent-access"), Palette::accent()});
  auto* label = PreferencesLook::label(QStringLiteral("Allow AI agents to control this app via MCP (localhost only)"),
                                       VornTypography::system12, Palette::textPrimary());
  m_agentLayout->addWidget(PreferencesLook::settingRow(label, m_agentSwitch));
  return body;
}

QWidget* GeneralPreferencesView::buildPreviewCache() {
  auto* body = new QWidget;
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 2, 0, 2);
  layout->setSpacing(12);
  layout->addWidget(PreferencesLook::label(QStringLiteral("On-disk preview cache limit"), VornTypography::system12,
                                           Palette::textPrimary()));
  SegmentedControlOptions options;
  for (const PreviewDiskCachePreference choice : PreviewDiskCachePreference::allCases()) {
    // Each segment's value is the case as an int in a QVariant. The selection binding below must
    // produce the same type and number, or no segment would match.
    options.segments.append(
        {QVariant::fromValue(static_cast<int>(choice.value())), choice.label(), std::nullopt, false, std::nullopt});
  }
  // The selection is read from the stored text every time, so an unknown text shows as the default.
  options.selection = Binding<QVariant>(
      [this] { return QVariant::fromValue(static_cast<int>(diskCap().value())); },
      [this](const QVariant& value) {
        setDiskCap(PreviewDiskCachePreference(static_cast<PreviewDiskCachePreference::Case>(value.toInt())));
      });
  options.segmentWidth = 76;
  options.fillWidth = true;
  options.height = 34;
  options.minSegmentWidth = 48;
  options.accessibilityIdentifier = QStringLiteral("preferences.general.disk-cache-cap");
  m_capControl = new SegmentedControl(options);
  layout->addWidget(m_capControl);

  auto* usageRow = new QWidget;
  auto* usageLayout = new QHBoxLayout(usageRow);
  usageLayout->setContentsMargins(0, 0, 0, 0);
  m_usageLabel = PreferencesLook::label(diskCacheUsageText(), VornTypography::system11, Palette::textTertiary());
  m_usageLabel->setObjectName(QStringLiteral("preferences.general.disk-cache-usage"));
  usageLayout->addWidget(m_usageLabel, 0, Qt::AlignVCenter);
  usageLayout->addStretch(1);
  ActionButtonOptions clear;
  clear.title = QStringLiteral("Clear preview cache");
  clear.role = ActionButtonRole::secondary;
  clear.size = ActionButtonSize::compact;
  clear.accessibilityIdentifier = QStringLiteral("preferences.general.clear-disk-cache");
  clear.action = [this] { clearDiskCache(); };
  m_clearButton = new ActionButton(clear);
  usageLayout->addWidget(m_clearButton, 0, Qt::AlignVCenter);
  layout->addWidget(usageRow);
  return body;
}

bool GeneralPreferencesView::autoCheckForUpdates() const {
  // A missing key counts as on here, while automatic installation below counts as off until the
  // user chooses it.
  return m_services.defaults().value(QString::fromLatin1(kAutoCheckKey), true).toBool();
}

bool GeneralPreferencesView::autoInstallUpdates() const {
  return m_services.defaults().value(QString::fromLatin1(kAutoInstallKey), false).toBool();
}

PreviewDiskCachePreference GeneralPreferencesView::diskCap() const {
  // With nothing stored, the default preference's own stored text is used, so both paths go
  // through fromStoredRaw.
  const QString stored =
      m_services.defaults()
          .value(QString::fromLatin1(PreviewDiskCachePreference::kStorageKey), PreviewDiskCachePreference().storedRaw())
          .toString();
  return PreviewDiskCachePreference::fromStoredRaw(stored);
}

QString GeneralPreferencesView::diskCacheUsageText() const {
  // No size is known until the first callback reaches setUsage. A measured size of zero is a value
  // and is shown as such.
  if (!m_diskCacheUsageBytes) return QStringLiteral("Measuring cache size…");
  return QStringLiteral("Using ") + byteCountText(*m_diskCacheUsageBytes) + QStringLiteral(" on disk");
}

void GeneralPreferencesView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Counting both shows and hides gives each appearance its own number. If a measurement starts at
  // 1, hiding makes it 2 and showing again 3, so the late answer no longer matches and is dropped.
  ++m_appearance;
  refreshControls();
  refreshDiskCacheUsage();
  loadAgentAccessState();
}

void GeneralPreferencesView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  ++m_appearance;
}

void GeneralPreferencesView::refreshDiskCacheUsage() {
  // Copied now, because the callback has to compare the number at the time of the request with the
  // one current when it runs.
  const int appearance = m_appearance;
  QPointer<GeneralPreferencesView> self(this);
  m_services.previewCache().measure([self, appearance](std::int64_t bytes) {
    // The pointer must be tested first, since reading the counter of a destroyed pane would be
    // invalid.
    if (!self || self->m_appearance != appearance) return;
    self->setUsage(bytes);
  });
}

void GeneralPreferencesView::loadAgentAccessState() {
  AgentAccessControl* control = m_services.agentAccess();
  // Without an agent access control the switch is shown as off.
  const bool enabled = control ? control->isEnabled() : false;
  // Recorded as applied first, so mirroring the value does not hand it back to the switch's owner.
  m_lastAppliedAgentAccessEnabled = enabled;
  setAgentAccessEnabled(enabled);
}

void GeneralPreferencesView::setAgentAccessEnabled(bool enabled) {
  // Guards only the visible part, so that setting the same value again neither rebuilds the
  // section nor redraws the switch.
  if (m_agentAccessEnabled != enabled) {
    // Stored before the switch is refreshed, because the switch's binding reads this member.
    m_agentAccessEnabled = enabled;
    if (enabled && !m_agentSection) {
      m_agentSection = new AgentConnectSection;
      m_agentLayout->addWidget(m_agentSection);
    } else if (!enabled && m_agentSection) {
      // The section starts afresh every time it is shown.
      delete m_agentSection;
      m_agentSection = nullptr;
    }
    // Needed when the change came from loadAgentAccessState and not from the switch itself.
    m_agentSwitch->refresh();
  }
  // Runs even if the shown value did not change; applyAgentAccess makes its own comparison and
  // does nothing for a value that was just loaded.
  applyAgentAccess(enabled);
}

void GeneralPreferencesView::applyAgentAccess(bool enabled) {
  if (m_lastAppliedAgentAccessEnabled == enabled) return;
  // Recorded before the control is called, so a nested call with the same value returns at once.
  // It is recorded without a control too, so the error is logged once per change; the next showing
  // then turns the switch off again.
  m_lastAppliedAgentAccessEnabled = enabled;
  if (AgentAccessControl* control = m_services.agentAccess()) {
    control->setEnabled(enabled);
    return;
  }
  qCCritical(logAgent()).noquote() << QStringLiteral(
                                          "Agent Access toggle changed to %1 but the application has no agent access "
                                          "coordinator — the preference was NOT applied.")
                                          .arg(enabled ? QStringLiteral("true") : QStringLiteral("false"));
}

void GeneralPreferencesView::setDiskCap(PreviewDiskCachePreference choice) {
  // Must precede the refresh, since the control's binding reads the choice back from the settings.
  m_services.defaults().setValue(QString::fromLatin1(PreviewDiskCachePreference::kStorageKey), choice.storedRaw());
  m_capControl->refresh();
  // The running cache enforces the new cap itself; the figure read back may predate its sweep.
  QPointer<GeneralPreferencesView> self(this);
  m_services.previewCache().setCapBytes(choice.capBytes(), [self](std::int64_t bytes) {
    if (self) self->setUsage(bytes);
  });
}

// Allows one clear at a time: the flag is set before the request and dropped in its callback, and
// refreshControls turns it into a disabled, loading button in between.
void GeneralPreferencesView::clearDiskCache() {
  if (m_isClearingDiskCache) return;
  m_isClearingDiskCache = true;
  refreshControls();
  QPointer<GeneralPreferencesView> self(this);
  m_services.previewCache().clear([self](std::int64_t bytes) {
    // Only the pane's existence is checked, not its appearance number. Dropping the answer after a
    // hide would leave the flag set and the button disabled for good.
    if (!self) return;
    self->setUsage(bytes);
    // Reset before refreshControls, which reads the flag to enable the button again.
    self->m_isClearingDiskCache = false;
    self->refreshControls();
  });
}

void GeneralPreferencesView::setUsage(std::int64_t bytes) {
  // Stored first because diskCacheUsageText builds the label from this member.
  m_diskCacheUsageBytes = bytes;
  m_usageLabel->setText(diskCacheUsageText());
}

void GeneralPreferencesView::refreshControls() {
  m_autoCheckSwitch->refresh();
  m_autoInstallSwitch->refresh();
  // Installing on its own means nothing without checking; the stored choice is kept.
  m_autoInstallRow->setEnabled(autoCheckForUpdates());
  m_capControl->refresh();
  // Works on a copy of the present options so that the title, identifier and action set in
  // buildPreviewCache are kept.
  ActionButtonOptions clear = m_clearButton->options();
  clear.isEnabled = !m_isClearingDiskCache;
  clear.isLoading = m_isClearingDiskCache;
  m_clearButton->setOptions(clear);
}

}  // namespace vorn
