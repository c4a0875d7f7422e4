/*
 * Answers questions about the agent apps from the file system and edits the one configuration that
 * is changed directly, the JSON file of Claude Desktop; for the other two apps it supplies command
 * lines to copy. The paths of the apps' files start from homeFolder() and the bridge's from
 * bridgeExecutableURL(), both of which look at an override first, so setting one redirects the
 * queries built on it. Connecting and disconnecting share one course: read the whole file, change
 * the single entry under "mcpServers", and pass the result with the old bytes to
 * writeAgentConfig(), which makes the backup and writes. Each refusal or "unchanged" outcome is
 * returned before that last step, so it leaves the disk as it was.
 */
#include "agent/AgentClient.h"

#include "agent/AtomicFileWrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

#include <sys/stat.h>

#include <algorithm>

namespace vorn {
namespace {

// Held inside a function so that it is constructed on first use, whatever the order of static
// initialisation. The reference lets the setter assign through it.
std::optional<QString>& homeOverride() {
  static std::optional<QString> folder;
  return folder;
}

std::optional<QString>& bridgeOverride() {
  static std::optional<QString> path;
  return path;
}

QString serverName() { return QString::fromLatin1(AgentClient::kServerName); }

// The bridge path as one word of a POSIX shell command line. Double quotes as long as nothing in the
// path means something inside them; otherwise single quotes, where nothing does, with each single quote
// written as '\'' so that no path can add words, expansions or commands to the line the user runs.
QString quotedBridgePath() {
  const QString path = AgentClient::bridgeExecutableURL();
  // These keep a meaning between double quotes: the quote itself, expansion, command substitution,
  // escapes and, in interactive shells such as bash, "!" for history. A single quote is absent
  // because it is literal there, so /opt/it's/vorn-mcp still gets double quotes.
  static const QString specialInDoubleQuotes = QStringLiteral("\"$`\\!");
  const bool plain = std::none_of(path.begin(), path.end(), [](QChar c) {
    return specialInDoubleQuotes.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7f;
  });
  if (plain) return QLatin1Char('"') + path + QLatin1Char('"');
  // For example, /opt/$a's becomes '/opt/$a'\''s': close the quotes, add an escaped quote, open
  // them again.
  QString quoted = path;
  quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The path as the inside of a JSON string.
QString jsonEscaped(const QString& text) {
  // The array is there because a JSON document needs a container. Two bytes go at each end: a"b is
  // written as ["a\"b"], 8 bytes, and the middle 4 are a\"b. The cut bytes are ASCII, so no UTF-8
  // sequence is split.
  const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);  // ["..."]
  return QString::fromUtf8(array.mid(2, array.size() - 4));
}

// The data folders whose "applications" folders hold desktop entries, most personal first.
QStringList applicationFolders() {
  QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
  // The XDG rules have a relative path ignored, so it counts as unset here, and the entries of
  // XDG_DATA_DIRS below are filtered likewise. The home folder override matters only in this
  // fallback; a usable XDG_DATA_HOME wins over it.
  if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome)) dataHome = AgentClient::homeFolder() + "/.local/share";
  QStringList folders{dataHome};
  QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
  if (dataDirs.isEmpty()) dataDirs = QStringLiteral("/usr/local/share:/usr/share");
  for (const QString& folder : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    if (QDir::isAbsolutePath(folder)) folders << folder;
  }
  for (QString& folder : folders) folder += QStringLiteral("/applications");
  return folders;
}

bool isFolder(const QString& path) { return QFileInfo(path).isDir(); }

// The permission bits without the file type, so 0100600 gives 0600. None when the file does not
// exist or cannot be examined; symbolic links are followed.
std::optional<mode_t> modeOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  return info.st_mode & 07777;
}

}  // namespace

QList<AgentClient> AgentClient::allCases() { return {Case::claudeDesktop, Case::claudeCode, Case::codex}; }

QString AgentClient::rawValue() const {
  switch (m_case) {
    case Case::claudeDesktop:
      return QStringLiteral("claudeDesktop");
    case Case::claudeCode:
      return QStringLiteral("claudeCode");
    case Case::codex:
      return QStringLiteral("codex");
  }
  // Reached only for a value outside the enumeration. With no default label in the switch,
  // compilers can warn when a new case is left out; the other switches on m_case follow the same
  // pattern.
  return {};
}

// Passing none brings back the user's own home folder.
void AgentClient::setHomeFolderOverride(const std::optional<QString>& folder) { homeOverride() = folder; }

void AgentClient::setBridgeExecutableOverride(const std::optional<QString>& path) { bridgeOverride() = path; }

QString AgentClient::homeFolder() { return homeOverride().value_or(QDir::homePath()); }

QString AgentClient::configFileURL() const {
  switch (m_case) {
    case Case::claudeDesktop:
      return homeFolder() + QStringLiteral("/.config/Claude/claude_desktop_config.json");
    case Case::claudeCode:
      return homeFolder() + QStringLiteral("/.claude.json");
    case Case::codex:
      return homeFolder() + QStringLiteral("/.codex/config.toml");
  }
  return {};
}

// An empty list means that applicationURL() finds nothing, and isInstalled() then rests on the
// configuration folder alone.
QStringList AgentClient::applicationIds() const {
  switch (m_case) {
    case Case::claudeDesktop:
      return {QStringLiteral("com.anthropic.claudefordesktop"), QStringLiteral("com.anthropic.claude")};
    case Case::claudeCode:
      return {};
    case Case::codex:
      return {QStringLiteral("com.openai.codex")};
  }
  return {};
}

std::optional<QString> AgentClient::applicationURL() const {
  const QStringList ids = applicationIds();
  const QStringList folders = applicationFolders();
  // The id is the outer loop, so an earlier id found in the last folder still wins over a later id
  // found in the first.
  for (const QString& id : ids) {
    for (const QString& folder : folders) {
      const QString entry = folder + QLatin1Char('/') + id + QStringLiteral(".desktop");
      if (QFileInfo(entry).isFile()) return entry;
    }
  }
  return std::nullopt;
}

bool AgentClient::isInstalled() const {
  // The folder is tested, not the file, so for Codex an existing .codex folder is enough even
  // before config.toml has been written.
  if (isFolder(QFileInfo(configFileURL()).absolutePath())) return true;
  return applicationURL().has_value();
}

std::optional<QIcon> AgentClient::appIcon() const {
  const std::optional<QString> entry = applicationURL();
  if (!entry) return std::nullopt;
  // A desktop entry has the layout of an INI file, so QSettings can read it with the section name
  // as the group.
  QSettings desktop(*entry, QSettings::IniFormat);
  const QString name = desktop.value(QStringLiteral("Desktop Entry/Icon")).toString();
  if (name.isEmpty()) return std::nullopt;
  // The Icon key holds either an absolute file path or a name to look up in the icon theme. A name
  // the theme lacks gives a null icon, reported below as none.
  const QIcon icon = QDir::isAbsolutePath(name) ? QIcon(name) : QIcon::fromTheme(name);
  if (icon.isNull()) return std::nullopt;
  return icon;
}

std::optional<AgentClient::CommandLines> AgentClient::commandLines() const {
  switch (m_case) {
    case Case::claudeDesktop:
      return std::nullopt;
    case Case::claudeCode:
      // The server name is written out in these literals, in the snippet and in the Codex section
      // headers, so a change of kServerName has to be repeated in each of them.
      return CommandLines{QStringLiteral("claude mcp add -s user vorn-studio ") + quotedBridgePath(),
                          QStringLiteral("claude mcp remove -s user vorn-studio")};
    case Case::codex:
      // The "--" ends the options of the codex command; what follows is the program to register.
      return CommandLines{QStringLiteral("codex mcp add vorn-studio -- ") + quotedBridgePath(),
                          QStringLiteral("codex mcp remove vorn-studio")};
  }
  return std::nullopt;
}

QString AgentClient::bridgeExecutableURL() {
  if (bridgeOverride()) return *bridgeOverride();
  // Needs a QCoreApplication to exist, since its executable's folder is the base. The file itself
  // is not checked here; connectClaudeDesktop() does that.
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vorn-mcp"));
}

// Assembled as text to fix the layout shown to the user. The path is the only variable part, and
// its escaping keeps the snippet valid JSON when it holds a quote or a backslash.
QString AgentClient::claudeDesktopConfigSnippet() {
  return QStringList{QStringLiteral("{"),
                     QStringLiteral("  \"mcpServers\": {"),
                     QStringLiteral("    \"vorn-studio\": {"),
                     QStringLiteral("      \"command\": \"") + jsonEscaped(bridgeExecutableURL()) + QLatin1Char('"'),
                     QStringLiteral("    }"),
                     QStringLiteral("  }"),
                     QStringLiteral("}")}
      .join(QLatin1Char('\n'));
}

// A missing or unreadable file, bad JSON and a missing key all count as "not registered"; a
// missing key yields an undefined value, which fails isObject(). The path must match exactly, so
// an entry for another copy of the bridge does not count. Extra keys such as "args" are tolerated
// here, although connectClaudeDesktop() would rewrite such an entry.
bool AgentClient::configRegistersBridge(const QString& configPath) {
  QFile file(configPath);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
  if (!document.isObject()) return false;
  const QJsonValue servers = document.object().value(QStringLiteral("mcpServers"));
  if (!servers.isObject()) return false;
  const QJsonValue entry = servers.toObject().value(serverName());
  if (!entry.isObject()) return false;
  const QJsonValue command = entry.toObject().value(QStringLiteral("command"));
  return command.isString() && command.toString() == bridgeExecutableURL();
}

// Scans line by line instead of parsing TOML: a header switches the section on or off, and the
// bridge path is looked for only while it is on.
bool AgentClient::codexConfigRegistersBridge() {
  QFile file(AgentClient(Case::codex).configFileURL());
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QString text = QString::fromUtf8(file.readAll());
  const QString bridge = bridgeExecutableURL();
  const QString plainHeader = QStringLiteral("[mcp_servers.vorn-studio]");
  const QString quotedHeader = QStringLiteral("[mcp_servers.\"vorn-studio\"]");
  bool inOwnSection = false;
  for (const QString& rawLine : text.split(QLatin1Char('\n'))) {
    // Blanks at both ends are dropped so that an indented header still compares equal.
    qsizetype start = 0;
    qsizetype end = rawLine.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(rawLine.at(start))) ++start;
    while (end > start && blank(rawLine.at(end - 1))) --end;
    const QString line = rawLine.mid(start, end - start);
    if (line.startsWith(QLatin1Char('['))) {
      // TOML lets a key be written bare or quoted, so both spellings name the same table. Any
      // other header, such as [mcp_servers.other], ends the section, and a path below it is not
      // taken for ours.
      inOwnSection = line == plainHeader || line == quotedHeader;
    } else if (inOwnSection && line.contains(bridge)) {
      return true;
    }
  }
  return false;
}

AgentConfigEditOutcome AgentClient::connectClaudeDesktop(const QString& configPath, const QString& appFolder) {
  const QString bridge = bridgeExecutableURL();
  const QFileInfo bridgeInfo(bridge);
  // Tested before the configuration is touched, so that no entry is written for a program that
  // cannot be started.
  if (!bridgeInfo.isFile() || !bridgeInfo.isExecutable()) {
    return AgentConfigEditOutcome::failed(QStringLiteral("The bridge (vorn-mcp) is missing from the app bundle."));
  }
  if (!isFolder(appFolder)) return AgentConfigEditOutcome::notInstalled();

  QJsonObject config;
  // None means there was no file, empty bytes mean an empty one. Both start from an empty object,
  // and neither gets a backup.
  std::optional<QByteArray> previous;
  QFile file(configPath);
  if (file.exists()) {
    // A file that exists but cannot be read must never be replaced by one holding only our entry.
    if (!file.open(QIODevice::ReadOnly)) {
      return AgentConfigEditOutcome::failed(QStringLiteral("Could not read that config: ") + file.errorString());
    }
    previous = file.readAll();
    // readAll() returns what it got even after an error. Without this check, a partly read file
    // could be taken for the whole content.
    if (file.error() != QFileDevice::NoError) {
      return AgentConfigEditOutcome::failed(QStringLiteral("Could not read that config: ") + file.errorString());
    }
    if (!previous->isEmpty()) {
      const QJsonDocument document = QJsonDocument::fromJson(*previous);
      // A parse error gives a null document, and a top-level array is no object either; both end
      // here with the file unchanged.
      if (!document.isObject()) {
        return AgentConfigEditOutcome::failed(
            QStringLiteral("That config isn't valid JSON, so it was left untouched. Fix or move ") + configPath +
            QStringLiteral(", then try again."));
      }
      config = document.object();
    }
  }

  const QJsonValue serversValue = config.value(QStringLiteral("mcpServers"));
  QJsonObject servers = serversValue.isObject() ? serversValue.toObject() : QJsonObject();
  const QJsonValue existing = servers.value(serverName());
  if (existing.isObject()) {
    const QJsonObject entry = existing.toObject();
    const QJsonValue command = entry.value(QStringLiteral("command"));
    // Only an entry that has this command and neither "args" nor "env" is left alone. One with the
    // right command but "args": ["x"] goes on to be replaced by the plain form.
    if (command.isString() && command.toString() == bridge && !entry.contains(QStringLiteral("args")) &&
        !entry.contains(QStringLiteral("env"))) {
      return AgentConfigEditOutcome::unchanged();
    }
  }
  // Inserting replaces the value under our name and keeps the other servers. The object is a copy,
  // so it has to be put back into the configuration afterwards.
  servers.insert(serverName(), QJsonObject{{QStringLiteral("command"), bridge}});
  config.insert(QStringLiteral("mcpServers"), servers);
  return writeAgentConfig(config, configPath, previous);
}

AgentConfigEditOutcome AgentClient::disconnectClaudeDesktop(const QString& configPath) {
  QFile file(configPath);
  if (!file.exists()) return AgentConfigEditOutcome::unchanged();
  if (!file.open(QIODevice::ReadOnly)) {
    return AgentConfigEditOutcome::failed(QStringLiteral("Could not read that config: ") + file.errorString());
  }
  const QByteArray previous = file.readAll();
  // Nothing to remove in an empty file; without this exit it would reach the parser and be
  // reported as invalid JSON.
  if (previous.isEmpty()) return AgentConfigEditOutcome::unchanged();
  const QJsonDocument document = QJsonDocument::fromJson(previous);
  if (!document.isObject()) {
    return AgentConfigEditOutcome::failed(QStringLiteral("That config isn't valid JSON, so it was left untouched."));
  }
  QJsonObject config = document.object();
  const QJsonValue serversValue = config.value(QStringLiteral("mcpServers"));
  // Checked before editing, so that a file without our entry is neither reformatted nor backed up.
  if (!serversValue.isObject() || !serversValue.toObject().contains(serverName())) {
    return AgentConfigEditOutcome::unchanged();
  }
  QJsonObject servers = serversValue.toObject();
  servers.remove(serverName());
  // Removing the last server leaves "mcpServers" as an empty object; the key itself stays.
  config.insert(QStringLiteral("mcpServers"), servers);
  return writeAgentConfig(config, configPath, previous);
}

// Expects the complete configuration, not only our part, since the file is replaced as a whole,
// and in `previous` the bytes read before the edit.
AgentConfigEditOutcome AgentClient::writeAgentConfig(const QJsonObject& config, const QString& configPath,
                                                     const std::optional<QByteArray>& previous) {
  const QByteArray bytes = QJsonDocument(config).toJson(QJsonDocument::Indented);
  if (bytes.isEmpty()) return AgentConfigEditOutcome::failed(QStringLiteral("Could not encode the updated config."));
  // The config may hold keys of other servers: the backup and the rewritten file keep its mode.
  const std::optional<mode_t> mode = modeOf(configPath);
  // Made before the configuration is replaced, from the bytes already in memory. The name is
  // fixed, so successive edits use the same backup file instead of collecting several.
  if (previous && !previous->isEmpty()) {
    writeFileAtomically(configPath + QStringLiteral(".vorn-backup"), *previous, mode);  // a failed backup is ignored
  }
  // The returned text describes a failure; none means that the file was written.
  if (const std::optional<QString> error = writeFileAtomically(configPath, bytes, mode)) {
    return AgentConfigEditOutcome::failed(QStringLiteral("Could not write that config: ") + *error);
  }
  return AgentConfigEditOutcome::updated();
}

}  // namespace vorn
