/*
 * Builds the voice recorder's side panel and keeps it in step with a recording session. The
 * constructor creates the widgets from top to bottom, connects the session, the take player and
 * the device store, and then calls refresh(), which derives the look of the panel from the
 * session's phase, its take and the player's state. Clicks travel the other way: the hub and the
 * footer buttons call the session or the player, and the panel changes when their signals bring
 * control back to refresh(). The settings rows read and write the device store through bindings,
 * while the count-in length stays in the panel until recording starts. The hub ring is sized from
 * the panel's height and its children are placed by hand, outside any layout.
 */
#include "media/views/CanvasRecorderPanel.h"

#include "design/SymbolImage.h"
#include "design/controls/ActionButton.h"
#include "design/controls/NumberStepper.h"
#include "design/controls/Switch.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/PresenceTransition.h"
#include "design/overlay/PopupPicker.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "editor/CanvasVoiceRecordingSession.h"
#include "editor/EditorState.h"
#include "editor/TimecodeText.h"
#include "editor/WaveformCache.h"
#include "media/devices/AudioDeviceStore.h"
#include "media/recording/CanvasRecorderTakePlayer.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

namespace vorn {

namespace {

using Phase = CanvasVoiceRecordingSession::Phase;
using namespace VornFoundation;

// Makes a label whose colour sits in the WindowText palette role, the one QLabel paints its text
// with; the other roles are kept. The parent may be null for a label that is then handed to a
// settings row as its trailing control.
QLabel* panelText(const QString& text, const VornTypography::Role& role, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(role.font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

// A symbol drawn in a fixed square, hidden from accessibility.
class PanelSymbol : public QWidget {
 public:
  PanelSymbol(QString name, double side, double glyph, QWidget* parent)
      : QWidget(parent), m_name(std::move(name)), m_glyph(glyph) {
    setFixedSize(static_cast<int>(side), static_cast<int>(side));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void setColor(const QColor& color) {
    // refresh() passes a colour every time it runs, so an unchanged one must not cost a repaint.
    if (color == m_color) return;
    m_color = color;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centres the glyph in the square: a 17-point glyph in a 20-point widget starts 1.5 points in
    // from each edge.
    const QRectF box((width() - m_glyph) / 2, (height() - m_glyph) / 2, m_glyph, m_glyph);
    SymbolImage::draw(painter, m_name, box, m_color);
  }

 private:
  QString m_name;
  double m_glyph;
  QColor m_color = Palette::textSecondary();
};

// The header's close button: an "xmark" in a 24-point square that takes clicks anywhere in it.
class PanelCancelButton : public QAbstractButton {
 public:
  explicit PanelCancelButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(24, 24);
    // Tab reaches the button, but a click does not move the keyboard focus to it.
    setFocusPolicy(Qt::TabFocus);
    setObjectName(QStringLiteral("canvas-recorder-cancel-button"));
    setAccessibleName(QStringLiteral("Cancel"));
    setToolTip(QStringLiteral("Cancel recording (Esc)"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // 6.5 + 11 + 6.5 fills the 24 points, so the cross is centred; changing the fixed size means
    // changing this box as well.
    SymbolImage::draw(painter, QStringLiteral("xmark"), QRectF(6.5, 6.5, 11, 11), Palette::textTertiary());
  }
};

// The red "Recording" capsule of the header; takes no clicks.
class PanelStatusPill : public QWidget {
 public:
  PanelStatusPill(QLabel* text, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("canvas-recorder-status"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    // The left margin of 20 makes room for the dot that paintEvent draws: 8 before it, 6 for the
    // dot and 6 between dot and text. The dot's position and this sum have to change together.
    row->setContentsMargins(8 + 6 + 6, 6, 8, 6);
    row->setSpacing(0);
    row->addWidget(text);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a point of inset on each side keeps the one-point outline inside the widget. The radius
    // is half the box height, which rounds the ends fully: a pill 25 high gives a box of 24 and a
    // radius of 12.
    const QRectF box(0.5, 0.5, width() - 1, height() - 1);
    const double r = box.height() / 2;
    painter.setPen(QPen(Palette::withOpacity(Palette::danger(), 0.5), 1));
    painter.setBrush(Palette::withOpacity(Palette::danger(), 0.12));
    painter.drawRoundedRect(box, r, r);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::danger());
    painter.drawEllipse(QRectF(8, height() / 2.0 - 3, 6, 6));
  }
};

// The hub's track ring; its children are placed by the panel.
class PanelHubRing : public QWidget {
 public:
  explicit PanelHubRing(QWidget* parent) : QWidget(parent) {}
  void setDimmed(bool dimmed) {
    if (dimmed == m_dimmed) return;
    m_dimmed = dimmed;
    update();
  }
  bool isDimmed() const { return m_dimmed; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is 4 wide and centred on its path, so the ellipse is inset by 2 to keep the outer
    // edge from being clipped. The level and progress arcs are created with the same line width to
    // match this track.
    painter.setPen(QPen(Palette::withOpacity(Palette::elevated(), m_dimmed ? 0.5 : 1.0), 4));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(2, 2, width() - 4, height() - 4));
  }

 private:
  bool m_dimmed = false;
};

// A hairline across the panel.
class PanelDivider : public QWidget {
 public:
  explicit PanelDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Palette::divider()); }
};

}  // namespace

// Without a player the panel makes its own, so m_player is set from here on and is used without
// null checks. The session and the device store may be null, and the code checks for that wherever
// it uses them.
CanvasRecorderPanel::CanvasRecorderPanel(CanvasVoiceRecordingSession* session, AudioDeviceStore* devices,
                                         std::function<void()> onCancel, std::shared_ptr<WaveformCache> cache,
                                         std::unique_ptr<CanvasRecorderTakePlayer> player, QWidget* parent)
    : QWidget(parent),
      m_session(session),
      m_devices(devices),
      m_onCancel(std::move(onCancel)),
      m_cache(std::move(cache)),
      m_player(player ? std::move(player) : std::make_unique<CanvasRecorderTakePlayer>()) {
  // The editor shows the panel as one container under these names.
  setObjectName(QStringLiteral("canvas-recorder-panel"));
  setAccessibleName(QStringLiteral("Voice recorder panel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(0);
  // The order of the build calls is the order on screen, as each one appends to the same column.
  // They also have to come before the refresh() at the end, which dereferences the widgets they
  // create.
  buildHeader(column);
  buildHubColumn(column);
  column->addSpacing(16);
  auto* divider = new PanelDivider(this);
  column->addWidget(divider);
  column->addSpacing(16);
  buildSettings(column);
  buildTakeDetails(column);
  column->addStretch(1);
  column->addSpacing(12);
  buildFooter(column);

  if (session != nullptr) {
    connect(session, &CanvasVoiceRecordingSession::phaseChanged, this, &CanvasRecorderPanel::refresh);
    connect(session, &CanvasVoiceRecordingSession::takeChanged, this, &CanvasRecorderPanel::takeChanged);
    // Starts from the take the session already holds, so that a later takeChanged signal for the
    // same file is not mistaken for a new take and does not stop playback.
    m_shownTakePath = session->take() ? std::optional<QString>(session->take()->path) : std::nullopt;
  }
  // The session's phase stays the same when playback starts or ends, so this signal is what
  // switches the hub between play and pause.
  connect(m_player.get(), &CanvasRecorderTakePlayer::isPlayingChanged, this, &CanvasRecorderPanel::refresh);
  if (devices != nullptr) {
    connect(devices, &AudioDeviceStore::inputDevicesChanged, this, &CanvasRecorderPanel::refreshDeviceOptions);
    connect(devices, &AudioDeviceStore::selectedInputUIDChanged, this, &CanvasRecorderPanel::refreshDeviceOptions);
  }
  refresh();
}

// The player, a member, is destroyed before QWidget deletes the child widgets. The timecode and
// the progress arc hold it through a QPointer, which is null by then.
CanvasRecorderPanel::~CanvasRecorderPanel() = default;

// The ring takes 26 % of the height, held between the minimum and maximum sizes: a height of 500
// asks for 130 before the limits apply. Zero, negative, infinite or NaN heights give no usable
// share and yield the maximum.
double CanvasRecorderPanel::hubSize(double offeredHeight) {
  if (offeredHeight > 0 && std::isfinite(offeredHeight)) {
    return std::min(std::max(0.26 * offeredHeight, kMinimumHubSize), kMaximumHubSize);
  }
  return kMaximumHubSize;
}

// Stores the value as given and has the stepper read it again through its binding. The null check
// lets this run before the stepper exists.
void CanvasRecorderPanel::setCountInSeconds(double seconds) {
  m_countInSeconds = seconds;
  if (m_stepper != nullptr) m_stepper->refresh();
}

void CanvasRecorderPanel::buildHeader(QVBoxLayout* column) {
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  m_micSymbol = new PanelSymbol(QStringLiteral("mic"), 20, 17, this);
  header->addWidget(m_micSymbol);
  header->addWidget(
      panelText(QStringLiteral("Voice Recording"), VornTypography::system15Semibold, Palette::textPrimary(), this));
  header->addStretch(1);
  header->addSpacing(8);
  // The text starts empty because refresh() fills it in. The pill's layout takes the label over as
  // a child of the pill, so hiding the pill hides the text too.
  m_pillText = panelText(QString(),
                         VornTypography::Role{VornTypography::Family::system, 11, VornTypography::Weight::semibold,
                                              VornTypography::TextStyle::caption, false, false},
                         Palette::danger(), this);
  m_pill = new PanelStatusPill(m_pillText, this);
  header->addWidget(m_pill);
  auto* cancel = new PanelCancelButton(this);
  connect(cancel, &QAbstractButton::clicked, this, [this] {
    if (m_onCancel) m_onCancel();
  });
  header->addWidget(cancel);
  column->addLayout(header);
}

// Builds the ring with its arcs, hub and digit, then the time, the caption, and the waveform and
// meter that take turns below them. The ring is part of the column's layout, but its children are
// not, so placeRingChildren() sets their positions.
void CanvasRecorderPanel::buildHubColumn(QVBoxLayout* column) {
  column->addSpacing(24);
  m_ring = new PanelHubRing(this);
  m_ring->setFixedSize(static_cast<int>(m_hubSize), static_cast<int>(m_hubSize));
  m_levelArc = new CanvasRecorderLevelArc(m_session, 4, m_ring);
  m_progressArc = new CanvasRecorderProgressArc(m_player.get(), 4, m_ring);
  // Created after the two arcs so that it lies above them: new siblings stack on top, and both
  // arcs cover the whole ring.
  m_hub = new CanvasRecorderHub(CanvasRecorderHub::Kind::record, true, 64, QStringLiteral("Record"),
                                QStringLiteral("canvas-recorder-record-button"), m_ring);
  // One button serves recording, stopping and playback. The action follows the session's phase at
  // the moment of the click, not the glyph on show, so this switch and the one in refresh() must
  // agree on what each phase offers.
  connect(m_hub, &QAbstractButton::clicked, this, [this] {
    if (!m_session) return;
    switch (m_session->phase()) {
      case Phase::idle:
      case Phase::armed:
      case Phase::permissionDenied:
        recordAction();
        break;
      case Phase::recording:
      case Phase::finishing:
        m_session->stop();
        break;
      case Phase::reviewing:
        playAction();
        break;
      // Nothing can be stopped from the hub during a count-in; refresh() shows it disabled in this
      // phase.
      case Phase::countingIn:
        break;
    }
  });
  m_countIn = new CanvasRecorderCountInDigit(m_session, m_ring);
  column->addWidget(m_ring, 0, Qt::AlignHCenter);

  column->addSpacing(20);
  m_timecode = new CanvasRecorderTimecode(m_session, m_player.get(), false, false, this);
  column->addWidget(m_timecode, 0, Qt::AlignHCenter);
  m_statusCaption = panelText(QString(), VornTypography::caption, Palette::textTertiary(), this);
  m_statusCaption->setContentsMargins(0, 3, 0, 0);
  column->addWidget(m_statusCaption, 0, Qt::AlignHCenter);

  // Has no take to show yet; refresh() gives it a file once the session has one.
  m_waveform = new CanvasRecorderTakeWaveform(QUrl(), 60, m_cache, this);
  m_waveform->setContentsMargins(0, 0, 0, 0);
  // Shares its place in the column with the waveform. refresh() shows exactly one of the two, and
  // a hidden widget takes no room in the layout.
  m_meterBlock = new QWidget(this);
  auto* meter = new QVBoxLayout(m_meterBlock);
  meter->setContentsMargins(0, 0, 0, 0);
  meter->setSpacing(4);
  meter->addWidget(new CanvasRecorderSegmentMeter(m_session, m_meterBlock));
  meter->addWidget(new CanvasRecorderTickStrip(m_meterBlock));
  column->addSpacing(16);
  column->addWidget(m_waveform);
  column->addWidget(m_meterBlock);
  // Needs both arcs, the hub and the digit to exist, so it comes last.
  placeRingChildren();
}

// Builds the microphone notice and the input rows in one container, so that review can hide both
// at once. The notice shows only after permission was denied, while the rows remain visible below
// it.
void CanvasRecorderPanel::buildSettings(QVBoxLayout* column) {
  m_settings = new QWidget(this);
  auto* block = new QVBoxLayout(m_settings);
  block->setContentsMargins(0, 0, 0, 0);
  block->setSpacing(12);

  m_notice = new QWidget(m_settings);
  auto* notice = new QVBoxLayout(m_notice);
  notice->setContentsMargins(8, 0, 8, 0);
  notice->setSpacing(8);
  auto* noticeText = panelText(QStringLiteral("Vorn Studio can't reach the microphone. Allow it under Privacy & "
                                              "Security \u25B8 Microphone, then try again."),
                               VornTypography::caption, Palette::textSecondary(), m_notice);
  noticeText->setWordWrap(true);
  notice->addWidget(noticeText);
  ActionButtonOptions open;
  open.title = QStringLiteral("Open System Settings");
  open.role = ActionButtonRole::secondary;
  open.size = ActionButtonSize::compact;
  open.accessibilityIdentifier = QStringLiteral("canvas-recorder-open-settings-button");
  // This platform has no privacy page for the microphone to open, so there is no address to go to.
  open.action = [] {};
  notice->addWidget(new ActionButton(open, m_notice), 0, Qt::AlignLeft);
  block->addWidget(m_notice);

  m_rows = new QWidget(m_settings);
  auto* rows = new QVBoxLayout(m_rows);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(2);
  auto* title = panelText(QStringLiteral("Input"), VornTypography::caption, Palette::textTertiary(), m_rows);
  title->setContentsMargins(8, 0, 8, 2);
  rows->addWidget(title);

  PopupPickerOptions picker;
  picker.label = QStringLiteral("Input device");
  picker.showsLabel = false;
  picker.width = 208;
  picker.maxContentHeight = 260;
  picker.accessibilityIdentifier = QStringLiteral("canvas-recorder-input-device");
  // The picker works with plain strings, so an empty one stands for "no device chosen", the same
  // id the "System Default" option carries. Reading turns an unset selection into the empty
  // string, and writing turns the empty string back into an unset selection.
  picker.selection = Binding<QVariant>(
      [this]() -> QVariant {
        return m_devices && m_devices->selectedInputUID() ? *m_devices->selectedInputUID() : QString();
      },
      [this](const QVariant& value) {
        if (!m_devices) return;
        const QString uid = value.toString();
        m_devices->setSelectedInputUID(uid.isEmpty() ? std::nullopt : std::optional<QString>(uid));
      });
  m_devicePicker = new PopupPicker(picker, nullptr);
  m_devicePicker->setFixedWidth(208);
  rows->addWidget(
      new CanvasRecorderSettingRow(QStringLiteral("mic"), QStringLiteral("Device"), m_devicePicker, m_rows));

  Input::SwitchOptions monitor;
  monitor.accessibilityIdentifier = QStringLiteral("canvas-recorder-monitor-toggle");
  monitor.activeTrack = Palette::trackNeutral();
  // Without a device store the switch reads as off and a change is dropped. The switch is
  // refreshed after each write so that it shows the stored value; the null check covers a call
  // made before m_monitor is assigned.
  monitor.isOn = Binding<bool>([this] { return m_devices && m_devices->monitorInputWhileRecording(); },
                               [this](const bool& on) {
                                 if (m_devices) m_devices->setMonitorInputWhileRecording(on);
                                 if (m_monitor) m_monitor->refresh();
                               });
  m_monitor = new Input::Switch(monitor, nullptr);
  m_monitor->setAccessibleName(QStringLiteral("Monitor while recording"));
  rows->addWidget(new CanvasRecorderSettingRow(QStringLiteral("headphones"), QStringLiteral("Monitor while recording"),
                                               m_monitor, m_rows));

  NumberStepperOptions stepper;
  stepper.label = QStringLiteral("Count-in");
  // The count-in length lives in the panel, not in the session. recordAction() reads it when
  // recording starts, so changing it earlier has no effect on the session.
  stepper.value = Binding<double>([this] { return m_countInSeconds; },
                                  [this](const double& v) {
                                    m_countInSeconds = v;
                                    if (m_stepper) m_stepper->refresh();
                                  });
  stepper.minimum = 0;
  stepper.maximum = 8;
  stepper.step = 1;
  stepper.unit = QStringLiteral("s");
  stepper.accessibilityIdentifier = QStringLiteral("canvas-recorder-countin-stepper");
  m_stepper = new NumberStepper(stepper, nullptr);
  rows->addWidget(new CanvasRecorderSettingRow(QStringLiteral("timer"), QStringLiteral("Count-in"), m_stepper, m_rows));

  block->addWidget(m_rows);
  column->addWidget(m_settings);
  // Fills the picker for the first time, which is possible only now that m_devicePicker is set.
  refreshDeviceOptions();
}

// Creates the rows with empty values; refresh() fills them in from the take and decides when they
// show.
void CanvasRecorderPanel::buildTakeDetails(QVBoxLayout* column) {
  m_takeDetails = new QWidget(this);
  m_takeDetails->setObjectName(QStringLiteral("canvas-recorder-take"));
  auto* details = new QVBoxLayout(m_takeDetails);
  details->setContentsMargins(0, 0, 0, 0);
  details->setSpacing(2);
  auto* title = panelText(QStringLiteral("Take"), VornTypography::caption, Palette::textTertiary(), m_takeDetails);
  title->setContentsMargins(8, 0, 8, 2);
  details->addWidget(title);
  m_takeLength = panelText(QString(), VornTypography::technicalLarge, Palette::textSecondary(), nullptr);
  // Replaces the font that panelText() set, so the length is drawn in this 11-point monospaced
  // role.
  m_takeLength->setFont(VornTypography::Role{VornTypography::Family::systemMonospaced, 11,
                                             VornTypography::Weight::semibold, VornTypography::TextStyle::caption,
                                             false, true}
                            .font());
  m_takeNameRow = new CanvasRecorderSettingRow(QStringLiteral("waveform"), QString(), m_takeLength, m_takeDetails);
  details->addWidget(m_takeNameRow);
  m_takeFormat = panelText(QString(), VornTypography::system12, Palette::textSecondary(), nullptr);
  details->addWidget(new CanvasRecorderSettingRow(QStringLiteral("waveform.badge.mic"), QStringLiteral("Format"),
                                                  m_takeFormat, m_takeDetails));
  column->addWidget(m_takeDetails);
}

// Adds the two footers that replace each other: the Re-take and Done buttons during review, and a
// line of text in the other phases.
void CanvasRecorderPanel::buildFooter(QVBoxLayout* column) {
  m_reviewFooter = new QWidget(this);
  auto* review = new QHBoxLayout(m_reviewFooter);
  review->setContentsMargins(0, 0, 0, 0);
  review->setSpacing(8);
  ActionButtonOptions retake;
  retake.title = QStringLiteral("Re-take");
  retake.role = ActionButtonRole::ghost;
  retake.size = ActionButtonSize::compact;
  retake.accessibilityIdentifier = QStringLiteral("canvas-recorder-retake-button");
  retake.action = [this] {
    // Playback ends before the session moves on from the take, so the player is not left running
    // on a take that is no longer under review. Done follows the same order.
    m_player->stop();
    if (m_session) m_session->retake();
  };
  review->addWidget(new ActionButton(retake, m_reviewFooter));
  review->addStretch(1);
  review->addSpacing(8);
  ActionButtonOptions done;
  done.title = QStringLiteral("Done");
  done.role = ActionButtonRole::primary;
  done.size = ActionButtonSize::compact;
  done.accessibilityIdentifier = QStringLiteral("canvas-recorder-done-button");
  done.action = [this] {
    m_player->stop();
    if (m_session) m_session->placeTake();
  };
  review->addWidget(new ActionButton(done, m_reviewFooter));
  column->addWidget(m_reviewFooter);

  m_footerText = panelText(QString(), VornTypography::caption, Palette::textTertiary(), this);
  m_footerText->setWordWrap(true);
  m_footerText->setContentsMargins(8, 0, 8, 0);
  column->addWidget(m_footerText);
}

// Rebuilds the list from a copy of the picker's current options, which keeps its label, width,
// identifier and selection binding. "System Default" comes first and carries the name of the
// device it stands for now, if there is one. Without a device store it is the only entry.
void CanvasRecorderPanel::refreshDeviceOptions() {
  if (m_devicePicker == nullptr) return;
  PopupPickerOptions options = m_devicePicker->options();
  options.options.clear();
  std::optional<QString> defaultName;
  if (m_devices) {
    if (const auto device = m_devices->systemDefaultInputDevice()) defaultName = device->name;
  }
  options.options.append(PopupOption{QString(), QStringLiteral("System Default"), defaultName, false, std::nullopt});
  if (m_devices) {
    for (const auto& device : m_devices->inputDevices()) {
      // The device's unique id is the option's value and the name is only shown, so two devices
      // with the same name remain separate choices.
      options.options.append(PopupOption{device.uniqueID, device.name, std::nullopt, false, std::nullopt});
    }
  }
  m_devicePicker->setOptions(options);
}

// Rows without a presence effect are drawn at full strength, so a missing effect counts as 1.
double CanvasRecorderPanel::rowsOpacity() const {
  const VornFoundation::PresenceEffect* effect = VornFoundation::presenceEffect(m_rows);
  return effect ? effect->opacity() : 1.0;
}

// Returns name, length and format in that order, or an empty list without a take. The texts come
// from the labels, so they are as current as the last refresh().
QStringList CanvasRecorderPanel::takeDetailTexts() const {
  if (!m_session || !m_session->take()) return {};
  return {m_takeNameRow->label(), m_takeLength->text(), m_takeFormat->text()};
}

// Sets every part of the panel from the current state instead of from what changed, so any signal
// may call it, repeatedly and in any order. A missing session is treated as an idle one without a
// take.
void CanvasRecorderPanel::refresh() {
  const Phase phase = m_session ? m_session->phase() : Phase::idle;
  const bool busy = m_session && m_session->isBusy();
  const bool reviewing = phase == Phase::reviewing;
  const bool hasTake = m_session && m_session->take().has_value();
  // A new phase eases the hub, its ring and its digit in from the look of the last one.
  if (m_shownPhase && *m_shownPhase != int(phase)) {
    // Runs before the changes below, while the ring still shows the previous phase. The first
    // refresh has no earlier phase and does not fade, and neither does one within the same phase,
    // such as a switch from play to pause.
    VornFoundation::crossFade(m_ring, VornFoundation::PresenceTransition::fade(),
                              VornFoundation::presenceMilliseconds(VornFoundation::kSlideAnimationSeconds));
  }
  m_shownPhase = int(phase);

  static_cast<PanelSymbol*>(m_micSymbol)->setColor(busy ? Palette::danger() : Palette::textSecondary());
  m_pill->setVisible(busy);
  // "Recording" is also the fallback for phases in which the pill is hidden, where the text does
  // not matter.
  m_pillText->setText(phase == Phase::countingIn  ? QStringLiteral("Counting in")
                      : phase == Phase::finishing ? QStringLiteral("Finishing")
                                                  : QStringLiteral("Recording"));

  static_cast<PanelHubRing*>(m_ring)->setDimmed(phase == Phase::countingIn);
  m_levelArc->setVisible(phase == Phase::recording || phase == Phase::finishing);
  m_progressArc->setVisible(reviewing);
  m_countIn->setVisible(phase == Phase::countingIn);
  using Kind = CanvasRecorderHub::Kind;
  switch (phase) {
    case Phase::idle:
    case Phase::armed:
    case Phase::permissionDenied:
      m_hub->configure(Kind::record, true, QStringLiteral("Record"), QStringLiteral("canvas-recorder-record-button"));
      break;
    // Both phases keep the stop square in view but disabled: in one the take has not begun, in the
    // other it is already being finished.
    case Phase::countingIn:
    case Phase::finishing:
      m_hub->configure(Kind::stop, false, QStringLiteral("Stop"), QStringLiteral("canvas-recorder-stop-button"));
      break;
    case Phase::recording:
      m_hub->configure(Kind::stop, true, QStringLiteral("Stop"), QStringLiteral("canvas-recorder-stop-button"));
      break;
    case Phase::reviewing: {
      const bool playing = m_player->isPlaying();
      m_hub->configure(playing ? Kind::pause : Kind::play, true,
                       playing ? QStringLiteral("Pause") : QStringLiteral("Play"),
                       QStringLiteral("canvas-recorder-play-button"));
      break;
    }
  }

  // The time counts as live during review as well as while the session is busy.
  m_timecode->setModes(reviewing, busy || reviewing);
  // The caption stays empty in the phases not named here, and the label is then hidden so that it
  // leaves no gap under the time.
  QString caption;
  if (phase == Phase::countingIn) caption = QStringLiteral("Counting in \u00B7 Esc cancels");
  if (phase == Phase::recording) caption = QStringLiteral("Recording \u00B7 Esc cancels");
  if (phase == Phase::finishing) caption = QStringLiteral("Finishing the take\u2026");
  m_statusCaption->setText(caption);
  m_statusCaption->setVisible(!caption.isEmpty());

  // Review alone is not enough: without a take there is no file to draw, and the meter stays in
  // place.
  const bool showsWaveform = reviewing && hasTake;
  m_waveform->setVisible(showsWaveform);
  m_meterBlock->setVisible(!showsWaveform);
  if (hasTake) m_waveform->setUrl(QUrl::fromLocalFile(m_session->take()->path));

  m_settings->setVisible(!reviewing);
  m_notice->setVisible(phase == Phase::permissionDenied);
  // Disabling the container disables the device picker, the monitor switch and the stepper
  // together, so none of them can change while the session is busy.
  m_rows->setEnabled(!busy);
  // The rows ease to faint while locked and back, as one picture only while locked: an effect draws its widgets off
  // screen on every paint.
  VornFoundation::easePresence(m_rows, busy ? kRowsBusyOpacity : 1.0, VornFoundation::PresenceTransition::fade(),
                               VornFoundation::presenceMilliseconds(VornFoundation::kStateAnimationSeconds));

  m_takeDetails->setVisible(reviewing && hasTake);
  if (hasTake) {
    // The name keeps everything before the last dot and the suffix is what follows it:
    // "Take.2.WAV" gives the name "Take.2" and the format "48 kHz · wav". The rate is fixed text
    // and is not read from the file.
    const QFileInfo file(m_session->take()->path);
    m_takeNameRow->setLabel(file.completeBaseName());
    m_takeLength->setText(formatMinutesSeconds(m_session->take()->duration));
    m_takeFormat->setText(QStringLiteral("48 kHz \u00B7 ") + file.suffix().toLower());
  }

  m_reviewFooter->setVisible(reviewing);
  m_footerText->setVisible(!reviewing);
  m_footerText->setText(busy ? QStringLiteral("Settings lock while a take is running")
                             : QStringLiteral("Captured at 48 kHz \u00B7 lands as an audio card on the canvas"));
}

// Playback stops only when the path differs from the one shown last, including when a take appears
// or goes away. A signal that leaves the path alone lets the sound run on, but the details are
// still refreshed.
void CanvasRecorderPanel::takeChanged() {
  const std::optional<QString> path =
      m_session && m_session->take() ? std::optional<QString>(m_session->take()->path) : std::nullopt;
  if (path != m_shownTakePath) {
    m_shownTakePath = path;
    m_player->stop();
  }
  refresh();
}

// Sizes the ring and centres its children by hand; it has to run again whenever m_hubSize changes.
// In a ring of 200, a hub 64 wide lands at x = (200 - 64) / 2 = 68.
void CanvasRecorderPanel::placeRingChildren() {
  const int side = static_cast<int>(m_hubSize);
  m_ring->setFixedSize(side, side);
  m_levelArc->setGeometry(0, 0, side, side);
  m_progressArc->setGeometry(0, 0, side, side);
  const QSize hub = m_hub->size();
  m_hub->move((side - hub.width()) / 2, (side - hub.height()) / 2);
  const QSize digit = m_countIn->sizeHint();
  // The digit is centred and then moved down by a quarter of the ring. With a ring of 200 and a
  // digit 40 high, its top is at 80 + 50 = 130.
  m_countIn->setGeometry((side - digit.width()) / 2, (side - digit.height()) / 2 + static_cast<int>(m_hubSize * 0.25),
                         digit.width(), digit.height());
}

// The session takes whole seconds, so the stored value is rounded to the nearest one, with halves
// going up: 2.5 becomes 3.
void CanvasRecorderPanel::recordAction() {
  if (m_session) m_session->start(static_cast<int>(std::round(m_countInSeconds)));
}

// Does nothing without a take. The same call starts and pauses, as the player toggles; its signal
// then updates the hub.
void CanvasRecorderPanel::playAction() {
  if (m_session && m_session->take()) m_player->toggle(m_session->take()->path);
}

void CanvasRecorderPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const double size = hubSize(event->size().height());
  // Only the height affects the ring. A change of width, or of height while the size is held at
  // one of its limits, gives the same value and skips the new placement.
  if (size != m_hubSize) {
    m_hubSize = size;
    placeRingChildren();
    // Lay the column out again now rather than on the next turn of the event loop, so the ring stays centred.
    if (layout() != nullptr) layout()->activate();
  }
}

// Ends playback when the panel goes out of view, since the button that would pause it is hidden as
// well.
void CanvasRecorderPanel::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  m_player->stop();
}

}  // namespace vorn
