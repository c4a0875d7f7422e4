/*
 * Turns clicks in a picker and in per-row menus into edits of an agent app's configuration or into
 * commands to copy. A menu row first closes its popup through the state setter, then calls the
 * operation, which reports through setStatus and setDetail. The list of connected apps is read
 * back from the configuration by refreshConnected, not taken from an edit's outcome, and a changed
 * list rebuilds the rows. Popups hold no open state of their own here: their bindings read
 * m_isPickerPresented and m_rowMenuClient, so a setter must store the new value before it calls
 * refresh on a popup.
 */
#include "preferences/AgentConnectSection.h"

#include "design/SymbolImage.h"
#include "design/controls/ActionButton.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/overlay/Popup.h"
#include "design/surfaces/PopupRow.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "platform/MainThread.h"
#include "preferences/PreferencesLook.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>

namespace vorn {
namespace {

using VornFoundation::ActionButton;
using VornFoundation::ActionButtonOptions;
using VornFoundation::ActionButtonRole;
using VornFoundation::ActionButtonSize;
using VornFoundation::Binding;
using VornFoundation::Popup;
using VornFoundation::PopupOptions;
using VornFoundation::Surface::PopupRow;
using VornFoundation::Surface::PopupRowOptions;

// Shared by the painted icon and the picker rows, so an app without an icon has the same symbol in
// both places. A client other than Claude Desktop falls to the terminal symbol, including one
// added later.
QString fallbackSymbol(AgentClient client) {
  return client.value() == AgentClient::Case::claudeDesktop ? QStringLiteral("sparkle") : QStringLiteral("terminal");
}

// A null image means that the app has no icon; AgentAppIcon tests for it before choosing the
// symbol. The request is for 32 pixels, twice the 16-point square it is painted in, which leaves
// detail for high-density screens.
QImage appImage(AgentClient client) {
  const std::optional<QIcon> icon = client.appIcon();
  return icon ? icon->pixmap(32, 32).toImage() : QImage();
}

// The agent app's icon in a 16-point square, or its stand-in symbol.
class AgentAppIcon : public QWidget {
 public:
  // The icon is looked up once here, so repaints cost no lookup. A changed icon shows when the
  // widget is next created, for example by rebuildRows.
  explicit AgentAppIcon(AgentClient client, QWidget* parent = nullptr)
      : QWidget(parent), m_client(client), m_image(appImage(client)) {
    setFixedSize(16, 16);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_image.isNull()) {
      painter.drawImage(QRectF(rect()), m_image);
      return;
    }
    // The symbol is inset by 2 on each side, so it fills 12 by 12 of the 16-point square, while a
    // real icon fills it whole.
    SymbolImage::draw(painter, fallbackSymbol(m_client), QRectF(rect()).adjusted(2, 2, -2, -2),
                      Palette::textSecondary());
  }

 private:
  AgentClient m_client;
  QImage m_image;
};

// The small outlined "…" button that opens a connected app's menu.
class AgentRowMenuButton : public QAbstractButton {
 public:
  explicit AgentRowMenuButton(QWidget* parent = nullptr) : QAbstractButton(parent) {
    setFixedSize(22, 22);
    // Tab reaches the button, but a mouse click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-point inset centres the 1-wide pen within a pixel: in a 22-wide button the path
    // runs from 0.5 to 21.5, so the stroke covers 0 to 1 and 21 to 22. Without it the outer half
    // of the line would be clipped.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter.setPen(QPen(Palette::border(), 1));
    painter.drawPath(shape);
    SymbolImage::draw(painter, QStringLiteral("ellipsis"), QRectF(5, 5, 12, 12), Palette::textSecondary());
  }
};

// "+ Connect Agent" on a raised rounded face.
class AgentAddButton : public QAbstractButton {
 public:
  explicit AgentAddButton(QWidget* parent = nullptr) : QAbstractButton(parent) {
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // Text and font belong to the widget, not to paintEvent, because sizeHint measures with them
    // and the painter starts out with the widget's font. Measured and drawn widths therefore
    // agree.
    setText(QStringLiteral("Connect Agent"));
    setFont(VornTypography::system12Medium.font());
    setFixedHeight(26);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  // Left padding 12, plus sign 11, gap 4, the text, right padding 12. A text 80 wide gives 119.
  // The fixed size policy holds the button to this width, so the sum must stay in step with the
  // positions used in paintEvent.
  QSize sizeHint() const override { return QSize(12 + 11 + 4 + fontMetrics().horizontalAdvance(text()) + 12, 26); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath face;
    face.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(face, Palette::surfaceRaised());
    SymbolImage::draw(painter, QStringLiteral("plus"), QRectF(12, (height() - 11) / 2.0, 11, 11),
                      Palette::textSecondary());
    painter.setPen(Palette::textPrimary());
    // The text starts at 27, the sum of padding, plus sign and gap. In a button 119 wide that
    // leaves 92: the 80 of the text and the right padding of 12.
    painter.drawText(QRectF(12 + 11 + 4, 0, width() - 27, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
  }
};

// A monospaced text with its Copy button on the code fill.
class AgentCodeBox : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // Draws just the face; the label and the Copy button are child widgets and are painted over it
  // afterwards. The fill comes before the outline, since it would otherwise cover the inner half
  // of the translucent stroke.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter.fillPath(shape, Palette::background());
    painter.setPen(QPen(Palette::withOpacity(Palette::border(), 0.4), 1));
    painter.drawPath(shape);
  }
};

// Returned without a parent; the layout it is added to gives it one, and with that an owner. A
// plain child widget doesn't paint its palette's window colour unless autoFillBackground is on, so
// the line would be invisible without it.
QWidget* hairline() {
  auto* line = new QWidget;
  line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, Palette::withOpacity(Palette::border(), 0.4));
  line->setPalette(palette);
  return line;
}

}  // namespace

// Creates all widgets first and runs the setters and rebuilds at the end, because those use the
// widget pointers without checking them. The connected apps are not looked up here: m_connected is
// still empty, so the row container starts hidden until showEvent fills it.
AgentConnectSection::AgentConnectSection(QWidget* parent) : QWidget(parent) {
  assertMainThread();
  setObjectName(QStringLiteral("preferences.general.agent-connect"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 2, 0, 0);
  layout->setSpacing(12);
  auto* intro =
      PreferencesLook::label(QStringLiteral("Connect an agent once. Its tools work whenever Vorn Studio is open."),
                             VornTypography::system11, Palette::textTertiary());
  intro->setWordWrap(true);
  layout->addWidget(intro);

  m_rows = new QWidget;
  m_rowsLayout = new QVBoxLayout(m_rows);
  m_rowsLayout->setContentsMargins(0, 0, 0, 0);
  m_rowsLayout->setSpacing(0);
  layout->addWidget(m_rows);

  m_status = PreferencesLook::label({}, VornTypography::system11, Palette::textTertiary());
  m_status->setObjectName(QStringLiteral("preferences.general.agent-connect.status"));
  m_status->setWordWrap(true);
  layout->addWidget(m_status);

  m_detailBox = new QWidget;
  m_detailLayout = new QVBoxLayout(m_detailBox);
  m_detailLayout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_detailBox);

  m_addButton = new AgentAddButton;
  VornFoundation::setAccessibility(m_addButton, QStringLiteral("preferences.general.agent-connect.add"),
                                   QStringLiteral("Connect Agent"));
  connect(m_addButton, &QAbstractButton::clicked, this, [this] { setPickerPresented(!m_isPickerPresented); });
  layout->addWidget(m_addButton, 0, Qt::AlignLeft);
  // Extra height stays below the section instead of spreading its lines apart.
  layout->addStretch(1);
  // The popup writes its state back through setPickerPresented rather than into the flag, which
  // keeps the button's accessibility value in step. The content is passed as a callable, so each
  // picker built by it reflects m_connected and the installed apps at that moment.
  m_picker = Popup::attach(m_addButton,
                           PopupOptions{Binding<bool>([this] { return m_isPickerPresented; },
                                                      [this](const bool& presented) { setPickerPresented(presented); }),
                                        Qt::AlignLeft | Qt::AlignTop,
                                        QSizeF(0, 30),
                                        {},
                                        false,
                                        std::nullopt,
                                        false,
                                        [this] { return makePicker(); }});

  setStatus(std::nullopt);
  rebuildRows();
  rebuildDetail();
  // The flag is already false; the call is needed to give the button its first "Collapsed"
  // accessibility value. It works because setPickerPresented has no early return for an unchanged
  // value.
  setPickerPresented(false);
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new client here. The empty string after it covers a value outside the enumeration.
QString AgentConnectSection::displayName(AgentClient client) {
  switch (client.value()) {
    case AgentClient::Case::claudeDesktop:
      return QStringLiteral("Claude Desktop");
    case AgentClient::Case::claudeCode:
      return QStringLiteral("Claude Code");
    case AgentClient::Case::codex:
      return QStringLiteral("Codex");
  }
  return {};
}

// Words the outcome of the configuration edit made by connectClient. A failure's own message is
// passed through unaltered, while an update to Claude Desktop reads "Connected. Restart Claude
// Desktop to pick it up."
QString AgentConnectSection::connectStatus(AgentClient client, const AgentConfigEditOutcome& outcome) {
  switch (outcome.kind) {
    case AgentConfigEditOutcome::Kind::updated:
      return QStringLiteral("Connected. Restart ") + displayName(client) + QStringLiteral(" to pick it up.");
    case AgentConfigEditOutcome::Kind::unchanged:
      return displayName(client) + QStringLiteral(" is already connected.");
    case AgentConfigEditOutcome::Kind::notInstalled:
      return displayName(client) + QStringLiteral(" isn't installed.");
    case AgentConfigEditOutcome::Kind::failed:
      return outcome.message;
  }
  return outcome.message;
}

// An edited and an unchanged configuration give the same sentence, unlike in connectStatus, where
// "unchanged" has a wording of its own.
QString AgentConnectSection::disconnectStatus(AgentClient client, const AgentConfigEditOutcome& outcome) {
  switch (outcome.kind) {
    case AgentConfigEditOutcome::Kind::updated:
    case AgentConfigEditOutcome::Kind::unchanged:
      return QStringLiteral("Disconnected ") + displayName(client) + QLatin1Char('.');
    case AgentConfigEditOutcome::Kind::notInstalled:
      return displayName(client) + QStringLiteral(" isn't installed.");
    case AgentConfigEditOutcome::Kind::failed:
      return outcome.message;
  }
  return outcome.message;
}

void AgentConnectSection::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A registration made by running a copied command shows up here.
  refreshConnected();
}

// Asks each known client's configuration whether the bridge is registered. Codex has its own check
// that takes no path; the others are checked through their configuration file. The result follows
// the order of allCases, so equal sets of apps compare equal as lists.
void AgentConnectSection::refreshConnected() {
  QList<AgentClient> found;
  for (const AgentClient client : AgentClient::allCases()) {
    const bool listed = client.value() == AgentClient::Case::codex
                            ? AgentClient::codexConfigRegistersBridge()
                            : AgentClient::configRegistersBridge(client.configFileURL());
    if (listed) found.append(client);
  }
  // Leaving early when nothing changed keeps the existing rows and their popups alive, instead of
  // destroying them each time the section is shown.
  if (found == m_connected) return;
  m_connected = found;
  // Must come before rebuildRows, whose new popups read m_rowMenuClient. The member is reset
  // directly, without setRowMenuClient, since the old popups that it would refresh are about to be
  // dropped anyway.
  if (m_rowMenuClient && !m_connected.contains(*m_rowMenuClient)) m_rowMenuClient.reset();
  rebuildRows();
}

// A client with command lines gets its command displayed and nothing is edited; its row appears
// once a later refreshConnected finds the registration. A client without them has its
// configuration file edited at once.
void AgentConnectSection::connectClient(AgentClient client) {
  if (client.commandLines()) {
    setStatus(std::nullopt);
    setDetail(Detail{Detail::Kind::command, client});
    return;
  }
  // Removes a command or manual set-up shown earlier, so the new status line doesn't stand above
  // instructions for another app.
  setDetail(std::nullopt);
  const QString config = client.configFileURL();
  // The edit receives the file and the folder that holds it: for /a/b/config.json the second
  // argument is /a/b.
  setStatus(connectStatus(client, AgentClient::connectClaudeDesktop(config, QFileInfo(config).absolutePath())));
  refreshConnected();
}

// The edit called here is the one for Claude Desktop's configuration, whichever client is passed,
// so callers must pass a client configured that way. The row menu keeps to this by offering
// Disconnect just for a client without command lines.
void AgentConnectSection::disconnectClient(AgentClient client) {
  setStatus(disconnectStatus(client, AgentClient::disconnectClaudeDesktop(client.configFileURL())));
  refreshConnected();
}

// This detail carries no client, so choosing it again compares equal in setDetail and leaves the
// displayed boxes alone.
void AgentConnectSection::showManualDetail() {
  setStatus(std::nullopt);
  setDetail(Detail{Detail::Kind::manual, std::nullopt});
}

// Does nothing, not even to the status line, for a client without command lines. The row stays
// after copying, as the registration is still there until the user runs the command; showing the
// section again then detects the change.
void AgentConnectSection::copyRemoveCommand(AgentClient client) {
  const std::optional<AgentClient::CommandLines> lines = client.commandLines();
  if (!lines) return;
  copy(lines->remove, QStringLiteral("Copied. Run it, then reopen Settings."));
}

void AgentConnectSection::copy(const QString& text, const QString& status) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(text);
  setStatus(status);
}

void AgentConnectSection::revealConfig(AgentClient client) {
  // Desktops have no common call that selects a file; its folder is opened instead.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(client.configFileURL()).absolutePath()));
}

// No message hides the label, which also takes its height and spacing out of the layout; an empty
// string would leave it visible. After the move the text must be read from the member, not from
// the parameter.
void AgentConnectSection::setStatus(std::optional<QString> message) {
  m_statusMessage = std::move(message);
  m_status->setText(m_statusMessage.value_or(QString()));
  m_status->setVisible(m_statusMessage.has_value());
}

// Details compare by kind and client. Choosing Codex twice therefore keeps the existing code box,
// along with any text selected in it.
void AgentConnectSection::setDetail(std::optional<Detail> detail) {
  if (m_detail == detail) return;
  m_detail = std::move(detail);
  rebuildDetail();
}

void AgentConnectSection::setPickerPresented(bool presented) {
  m_isPickerPresented = presented;
  m_addButton->setProperty("accessibilityValue", presented ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
  m_picker->refresh();
}

// One optional serves all rows. With Claude Code's menu open, a click on Codex's button makes the
// first binding read false and the second true, and the loop lets both popups follow. The early
// return also ends a repeated request for the same state without another pass.
void AgentConnectSection::setRowMenuClient(std::optional<AgentClient> client) {
  if (m_rowMenuClient == client) return;
  m_rowMenuClient = client;
  // Closing before opening, so at most one menu is ever open.
  for (Popup* menu : m_rowMenus) menu->refresh();
}

// The popup pointers belong to the rows being replaced, so the list is emptied before the rows go;
// makeRow fills it again. Otherwise setRowMenuClient would refresh popups of removed rows.
void AgentConnectSection::rebuildRows() {
  m_rowMenus.clear();
  // takeAt hands over the layout item, and deleting that item doesn't delete its widget, so both
  // need a delete.
  while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const AgentClient client : m_connected) m_rowsLayout->addWidget(makeRow(client));
  // The outer layout skips a hidden container, so no spare 12-point gap is left when no app is
  // connected.
  m_rows->setVisible(!m_connected.isEmpty());
}

// Besides returning the row for the caller to place, this appends the row's popup to m_rowMenus.
// It is therefore meant to be called from rebuildRows, after that list was cleared.
QWidget* AgentConnectSection::makeRow(AgentClient client) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("preferences.general.agent-connect.row.") + client.rawValue());
  row->setFixedHeight(32);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(new AgentAppIcon(client));
  layout->addWidget(PreferencesLook::label(displayName(client), VornTypography::system12, Palette::textPrimary()));
  layout->addStretch(1);
  auto* dot = new QLabel;
  dot->setFixedSize(6, 6);
  // A radius of 3 on a 6 by 6 label makes a circle.
  dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(Palette::success().name()));
  layout->addWidget(dot);
  layout->addWidget(
      PreferencesLook::label(QStringLiteral("Connected"), VornTypography::system11, Palette::textTertiary()));
  auto* menuButton = new AgentRowMenuButton;
  VornFoundation::setAccessibility(menuButton,
                                   QStringLiteral("preferences.general.agent-connect.menu.") + client.rawValue(),
                                   displayName(client) + QStringLiteral(" options"));
  connect(menuButton, &QAbstractButton::clicked, this, [this, client] {
    // Clicking the button of the open menu closes it; clicking another moves the menu there. The
    // explicit optional gives both branches of the conditional one type.
    setRowMenuClient(m_rowMenuClient == client ? std::nullopt : std::optional<AgentClient>(client));
  });
  layout->addWidget(menuButton);
  m_rowMenus.append(
      Popup::attach(menuButton, PopupOptions{Binding<bool>([this, client] { return m_rowMenuClient == client; },
                                                           [this, client](const bool& open) {
                                                             if (open) {
                                                               setRowMenuClient(client);
                                                             } else if (m_rowMenuClient == client) {
                                                               // A popup may clear the shared value just while it
                                                               // still names this row's client. If Codex has taken
                                                               // over, a late close from Claude Code's popup must
                                                               // not shut the Codex menu.
                                                               setRowMenuClient(std::nullopt);
                                                             }
                                                           }),
                                             Qt::AlignRight | Qt::AlignTop,
                                             QSizeF(0, 26),
                                             {},
                                             false,
                                             std::nullopt,
                                             false,
                                             [this, client] { return makeRowMenu(client); }}));
  return row;
}

QWidget* AgentConnectSection::makeRowMenu(AgentClient client) {
  auto* menu = new QWidget;
  menu->setObjectName(QStringLiteral("preferences.general.agent-connect.menu-list.") + client.rawValue());
  menu->setFixedWidth(200);
  auto* layout = new QVBoxLayout(menu);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  PopupRowOptions reveal;
  reveal.title = QStringLiteral("Show config file");
  reveal.systemImage = QStringLiteral("folder");
  reveal.action = [this, client] {
    setRowMenuClient(std::nullopt);
    revealConfig(client);
  };
  layout->addWidget(new PopupRow(reveal));
  // The same test as in connectClient: an app set up by a command is also removed by one, and an
  // app whose file is edited here is disconnected here.
  if (client.commandLines()) {
    PopupRowOptions remove;
    remove.title = QStringLiteral("Copy remove command");
    remove.systemImage = QStringLiteral("doc.on.doc");
    remove.action = [this, client] {
      setRowMenuClient(std::nullopt);
      copyRemoveCommand(client);
    };
    layout->addWidget(new PopupRow(remove));
  } else {
    PopupRowOptions disconnect;
    disconnect.title = QStringLiteral("Disconnect");
    disconnect.systemImage = QStringLiteral("minus.circle");
    disconnect.isDestructive = true;
    disconnect.action = [this, client] {
      // The menu is closed while its row still exists, because disconnectClient can end in
      // rebuildRows, which deletes the button that the popup is attached to.
      setRowMenuClient(std::nullopt);
      disconnectClient(client);
    };
    layout->addWidget(new PopupRow(disconnect));
  }
  return menu;
}

QWidget* AgentConnectSection::makePicker() {
  auto* picker = new QWidget;
  picker->setObjectName(QStringLiteral("preferences.general.agent-connect.picker"));
  picker->setFixedWidth(244);
  auto* layout = new QVBoxLayout(picker);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (const AgentClient client : AgentClient::allCases()) {
    const bool installed = client.isInstalled();
    PopupRowOptions row;
    row.title = displayName(client);
    row.systemImage = fallbackSymbol(client);
    row.leadingImage = appImage(client);
    // Absence outranks the command-line mark: Codex reads "CLI" when installed and "not installed"
    // otherwise.
    if (!installed) {
      row.trailingText = QStringLiteral("not installed");
    } else if (client.commandLines()) {
      row.trailingText = QStringLiteral("CLI");
    }
    // A connected app is marked but stays selectable. Choosing it again runs connectClient as
    // usual, which shows the command once more or reports the outcome of a repeated edit.
    row.isSelected = m_connected.contains(client);
    row.isDisabled = !installed;
    row.action = [this, client] {
      setPickerPresented(false);
      connectClient(client);
    };
    layout->addWidget(new PopupRow(row));
  }
  // The picker's layout has no spacing, so this wrapper supplies the room around the line: 4
  // above, 1 for the line and 4 below, 9 in all.
  auto* separator = new QWidget;
  auto* separatorLayout = new QVBoxLayout(separator);
  separatorLayout->setContentsMargins(0, 4, 0, 4);
  separatorLayout->addWidget(hairline());
  layout->addWidget(separator);
  PopupRowOptions other;
  other.title = QStringLiteral("Other client…");
  other.systemImage = QStringLiteral("curlybraces");
  other.action = [this] {
    setPickerPresented(false);
    showManualDetail();
  };
  layout->addWidget(new PopupRow(other));
  return picker;
}

// Empties the box and builds it again from m_detail; setDetail calls it after storing a different
// value.
void AgentConnectSection::rebuildDetail() {
  while (QLayoutItem* item = m_detailLayout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // Hidden before anything is built and shown again at the very end, so both early returns leave
  // no empty box behind.
  m_detailBox->setVisible(false);
  if (!m_detail) return;
  if (m_detail->kind == Detail::Kind::command) {
    // A command detail without a client falls back to a fixed one instead of reading an empty
    // optional. If the client has no command lines, the box stays hidden.
    const AgentClient client = m_detail->client.value_or(AgentClient::Case::claudeDesktop);
    const std::optional<AgentClient::CommandLines> lines = client.commandLines();
    if (!lines) return;
    // Set on every rebuild because one layout serves both kinds: 2 between the header and its
    // command here, 12 between the parts of the manual set-up.
    m_detailLayout->setSpacing(2);
    auto* header = new QWidget;
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(8);
    headerLayout->addWidget(new AgentAppIcon(client));
    headerLayout->addWidget(
        PreferencesLook::label(displayName(client), VornTypography::system12, Palette::textPrimary()));
    headerLayout->addStretch(1);
    headerLayout->addWidget(
        PreferencesLook::label(QStringLiteral("Run this once"), VornTypography::system11, Palette::textTertiary()));
    m_detailLayout->addWidget(header);
    m_detailLayout->addWidget(makeCodeBox(lines->add, QStringLiteral("command.") + client.rawValue()));
  } else {
    m_detailLayout->setSpacing(12);
    auto* intro = PreferencesLook::label(QStringLiteral("Register this as a stdio MCP server. It takes no arguments."),
                                         VornTypography::system11, Palette::textTertiary());
    intro->setWordWrap(true);
    m_detailLayout->addWidget(intro);
    // Keeps a caption 2 above its code box, while 12 separates one block from the next, so each
    // caption visibly belongs to the box below it.
    const auto block = [this](const QString& caption, const QString& text, const QString& suffix) {
      auto* box = new QWidget;
      auto* layout = new QVBoxLayout(box);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->setSpacing(2);
      layout->addWidget(PreferencesLook::label(caption, VornTypography::system11Medium, Palette::textSecondary()));
      layout->addWidget(makeCodeBox(text, suffix));
      return box;
    };
    m_detailLayout->addWidget(
        block(QStringLiteral("Server path"), AgentClient::bridgeExecutableURL(), QStringLiteral("manual.path")));
    m_detailLayout->addWidget(block(QStringLiteral("Config entry"), AgentClient::claudeDesktopConfigSnippet(),
                                    QStringLiteral("manual.snippet")));
  }
  m_detailBox->setVisible(true);
}

// The suffix ends both the box's object name and the Copy button's identifier: "manual.path" gives
// "preferences.general.agent-connect.code.manual.path" and
// "preferences.general.agent-connect.copy.manual.path". Boxes shown together need different
// suffixes to be told apart.
QWidget* AgentConnectSection::makeCodeBox(const QString& text, const QString& suffix) {
  auto* box = new AgentCodeBox;
  box->setObjectName(QStringLiteral("preferences.general.agent-connect.code.") + suffix);
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(8);
  auto* code = PreferencesLook::label(text, VornTypography::mono11, Palette::textSecondary());
  code->setWordWrap(true);
  code->setTextInteractionFlags(Qt::TextSelectableByMouse);
  code->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The stretch of 1 gives the spare width to the wrapping text, and the Copy button keeps its own
  // size at the top even when the text runs over several lines.
  layout->addWidget(code, 1, Qt::AlignTop);
  ActionButtonOptions copyButton;
  copyButton.title = QStringLiteral("Copy");
  copyButton.role = ActionButtonRole::secondary;
  copyButton.size = ActionButtonSize::compact;
  copyButton.accessibilityIdentifier = QStringLiteral("preferences.general.agent-connect.copy.") + suffix;
  // The text is captured by value, since the parameter is a reference and the click comes after
  // this method has returned.
  copyButton.action = [this, text] { copy(text, QStringLiteral("Copied.")); };
  layout->addWidget(new ActionButton(copyButton), 0, Qt::AlignTop);
  return box;
}

}  // namespace vorn
