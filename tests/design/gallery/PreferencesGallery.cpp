#include "DesignGallery.h"

#include "agent/AgentClient.h"
#include "preferences/AgentConnectSection.h"
#include "preferences/GeneralPreferencesView.h"
#include "preferences/PreferencesServices.h"
#include "preferences/PreferencesView.h"
#include "preferences/SystemPromptsPreferencesView.h"
#include "preferences/SystemPromptsStore.h"

#include "design/foundation/DarkLook.h"
#include "design/overlay/PopupPortal.h"
#include "design/overlay/PopupPortalContainer.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

namespace vorn::DesignGallery {
namespace {

// The settings window's surroundings for a picture: settings and prompts in a temporary folder, an agent
// switch and a preview cache that answer at once.
struct GalleryAgentAccess : AgentAccessControl {
  bool enabled = false;
  bool isEnabled() const override { return enabled; }
  void setEnabled(bool value) override { enabled = value; }
};

struct GalleryPreviewCache : PreviewCacheControl {
  std::int64_t totalBytes = 1'284'000'000;
  bool holdClears = false;
  void measure(Done done) override { done(totalBytes); }
  void setCapBytes(std::int64_t, Done done) override { done(totalBytes); }
  void clear(Done done) override {
    if (!holdClears) done(0);
  }
};

struct GalleryPreferencesServices : PreferencesServices {
  QTemporaryDir folder;
  QSettings settings{folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
  SystemPromptsStore store{folder.filePath(QStringLiteral("Vorn/system-prompts.json"))};
  GalleryAgentAccess access;
  GalleryPreviewCache cache;

  QSettings& defaults() override { return settings; }
  SystemPromptsStore& systemPrompts() override { return store; }
  AgentAccessControl* agentAccess() override { return &access; }
  PreviewCacheControl& previewCache() override { return cache; }
};

// Holds the surroundings for as long as the picture's widgets live, and goes after them.
class PreferencesGalleryHost final : public QWidget {
 public:
  PreferencesGalleryHost() : services(std::make_unique<GalleryPreferencesServices>()) {}
  ~PreferencesGalleryHost() override { qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)); }
  void hold(QWidget* content, const QString& name, QSize size) {
    setObjectName(name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    // The settings window's own look, as PreferencesView gives it to the panes inside it.
    setPalette(VornFoundation::darkPalette());
    setAutoFillBackground(true);
    setMinimumSize(size);
    resize(size);
  }
  std::unique_ptr<GalleryPreferencesServices> services;
};

const QString kBridge = QStringLiteral("/usr/lib/vorn-studio/vorn-mcp");

// A home folder for the agent apps' files, with Claude Desktop and Claude Code listing the bridge.
QString agentHome(bool connected) {
  static QTemporaryDir home;
  const QString root = home.path() + (connected ? QStringLiteral("/connected") : QStringLiteral("/empty"));
  if (connected) {
    QDir().mkpath(root + QStringLiteral("/.config/Claude"));
    const QByteArray entry = R"({"mcpServers": {"vorn-studio": {"command": "/usr/lib/vorn-studio/vorn-mcp"}}})";
    for (const QString& file : {root + QStringLiteral("/.config/Claude/claude_desktop_config.json"),
                                root + QStringLiteral("/.claude.json")}) {
      QFile out(file);
      if (out.open(QIODevice::WriteOnly)) out.write(entry);
    }
  } else {
    QDir().mkpath(root);
  }
  return root;
}

void useAgentHome(bool connected) {
  AgentClient::setHomeFolderOverride(agentHome(connected));
  AgentClient::setBridgeExecutableOverride(kBridge);
}

void seedPrompts(SystemPromptsStore& store) {
  const QDateTime then(QDate(2026, 2, 1), QTime(10, 0), Qt::UTC);
  store.setPrompts({
      {QUuid::createUuid(), QStringLiteral("Storyboard Planner"),
       QStringLiteral("Break the brief into shots of three to five seconds, each with framing and motion."),
       QStringLiteral("Video"), then},
      {QUuid::createUuid(), QStringLiteral("Calm Narrator"),
       QStringLiteral("Speak slowly and warmly; keep sentences short."), QStringLiteral("Voice"), then},
      {QUuid::createUuid(), QStringLiteral("Title Cards"), QStringLiteral("Short, upper-case titles."),
       QStringLiteral("General"), then},
  });
}

// Shown off screen, so layouts and popups settle as they do in a window.
void settle(QWidget* widget) {
  widget->setAttribute(Qt::WA_DontShowOnScreen);
  widget->show();
  // Sections that appear when shown (the agent connection) relayout their ancestors one level per round.
  for (int round = 0; round < 6; ++round) QCoreApplication::processEvents();
  widget->setMinimumSize(widget->minimumSize().expandedTo(widget->sizeHint()));
  widget->resize(widget->minimumSize());
  for (int round = 0; round < 6; ++round) QCoreApplication::processEvents();
}

QWidget* window(PreferencesTab tab, bool agentAccess = false) {
  auto* host = new PreferencesGalleryHost;
  seedPrompts(host->services->store);
  host->services->access.enabled = agentAccess;
  useAgentHome(agentAccess);
  auto* navigation = new PreferencesNavigation(host);
  navigation->setTab(tab);
  host->hold(new PreferencesView(*host->services, *navigation), QStringLiteral("preferences.root"),
             QSize(PreferencesView::kMinimumWidth, PreferencesView::kMinimumHeight));
  return host;
}

QWidget* generalPane(bool agentAccess, bool connected) {
  auto* host = new PreferencesGalleryHost;
  host->services->access.enabled = agentAccess;
  host->services->settings.setValue(PreviewDiskCachePreference::kStorageKey, QStringLiteral("gb10"));
  useAgentHome(connected);
  host->hold(new GeneralPreferencesView(*host->services), QStringLiteral("preferences.general"),
             QSize(480, agentAccess ? 560 : 420));
  return host;
}

QWidget* agentSection(bool connected) {
  auto* host = new PreferencesGalleryHost;
  useAgentHome(connected);
  auto* section = new AgentConnectSection;
  host->hold(new VornFoundation::PopupPortalContainer(new VornFoundation::PopupPortal, section),
             QStringLiteral("preferences.general.agent-connect"), QSize(432, 360));
  return host;
}

AgentConnectSection* sectionIn(QWidget* host) { return host->findChild<AgentConnectSection*>(); }

QWidget* promptsPane(bool seeded) {
  auto* host = new PreferencesGalleryHost;
  if (seeded) seedPrompts(host->services->store);
  host->hold(new SystemPromptsPreferencesView(host->services->store), QStringLiteral("preferences.systemPrompts"),
             QSize(600, 400));
  return host;
}

void addPreferences(QList<Entry>& entries) {
  entries.append({QStringLiteral("Preferences window"), QStringLiteral("general"),
                  [] { return window(PreferencesTab::Case::general); }, &settle});
  entries.append({QStringLiteral("Preferences window"), QStringLiteral("general-agent-access-on"),
                  [] { return window(PreferencesTab::Case::general, true); }, &settle});
  entries.append({QStringLiteral("Preferences window"), QStringLiteral("system-prompts"),
                  [] { return window(PreferencesTab::Case::systemPrompts); }, &settle});
  entries.append({QStringLiteral("Preferences window"), QStringLiteral("pane-to-come"),
                  [] { return window(PreferencesTab::Case::audio); }, &settle});

  entries.append({QStringLiteral("General pane"), QStringLiteral("agent-access-off"),
                  [] { return generalPane(false, false); }, &settle});
  entries.append({QStringLiteral("General pane"), QStringLiteral("agent-access-on-connected"),
                  [] { return generalPane(true, true); }, &settle});
  entries.append(
      {QStringLiteral("General pane"), QStringLiteral("measuring"), [] { return generalPane(false, false); }, {}});
  entries.append({QStringLiteral("General pane"), QStringLiteral("clearing"), [] { return generalPane(false, false); },
                  [](QWidget* host) {
                    settle(host);
                    static_cast<PreferencesGalleryHost*>(host)->services->cache.holdClears = true;
                    host->findChild<GeneralPreferencesView*>()->clearDiskCache();
                    QCoreApplication::processEvents();
                  }});
  entries.append({QStringLiteral("General pane"), QStringLiteral("updates-off"),
                  [] {
                    auto* host = static_cast<PreferencesGalleryHost*>(generalPane(false, false));
                    host->services->settings.setValue(GeneralPreferencesView::kAutoCheckKey, false);
                    host->services->settings.setValue(GeneralPreferencesView::kAutoInstallKey, true);
                    return host;
                  },
                  &settle});

  entries.append({QStringLiteral("Agent connection"), QStringLiteral("nothing-connected"),
                  [] { return agentSection(false); }, &settle});
  entries.append({QStringLiteral("Agent connection"), QStringLiteral("connected-bridge-missing"),
                  [] { return agentSection(true); },
                  [](QWidget* host) {
                    settle(host);
                    sectionIn(host)->connectClient(AgentClient::Case::claudeDesktop);
                  }});
  entries.append({QStringLiteral("Agent connection"), QStringLiteral("command-detail"),
                  [] { return agentSection(false); },
                  [](QWidget* host) {
                    settle(host);
                    sectionIn(host)->connectClient(AgentClient::Case::codex);
                    QCoreApplication::sendPostedEvents();
                  }});
  entries.append({QStringLiteral("Agent connection"), QStringLiteral("manual-detail"),
                  [] { return agentSection(false); },
                  [](QWidget* host) {
                    settle(host);
                    sectionIn(host)->showManualDetail();
                    QCoreApplication::sendPostedEvents();
                  }});
  entries.append({QStringLiteral("Agent connection"), QStringLiteral("picker-open"), [] { return agentSection(true); },
                  [](QWidget* host) {
                    settle(host);
                    sectionIn(host)->setPickerPresented(true);
                    QCoreApplication::sendPostedEvents();
                  }});
  entries.append({QStringLiteral("Agent connection"), QStringLiteral("row-menu-open"),
                  [] { return agentSection(true); },
                  [](QWidget* host) {
                    settle(host);
                    sectionIn(host)->setRowMenuClient(AgentClient::Case::claudeCode);
                    QCoreApplication::sendPostedEvents();
                  }});

  entries.append({QStringLiteral("System prompts pane"), QStringLiteral("nothing-selected"),
                  [] { return promptsPane(true); }, &settle});
  entries.append({QStringLiteral("System prompts pane"), QStringLiteral("editing-unsaved"),
                  [] { return promptsPane(true); },
                  [](QWidget* host) {
                    settle(host);
                    auto* pane = host->findChild<SystemPromptsPreferencesView*>();
                    pane->setSelectedID(static_cast<PreferencesGalleryHost*>(host)->services->store.prompts()[0].id);
                    host->findChild<QLineEdit*>(QStringLiteral("preferences.systemPrompts.name"))
                        ->setText(QStringLiteral("Storyboard Planner v2"));
                  }});
  entries.append({QStringLiteral("System prompts pane"), QStringLiteral("filtered"), [] { return promptsPane(true); },
                  [](QWidget* host) {
                    settle(host);
                    host->findChild<SystemPromptsPreferencesView*>()->setSearchText(QStringLiteral("voice"));
                  }});
  entries.append({QStringLiteral("System prompts pane"), QStringLiteral("empty-list"),
                  [] { return promptsPane(false); }, &settle});
}

const bool preferencesRegistered = addSection(QStringLiteral("63-preferences"), &addPreferences);

}  // namespace
}  // namespace vorn::DesignGallery
