/*
 * Maps each settings tab to its raw value, title and symbol, and holds the tab now selected. The
 * selection lives in one object reached through shared(), and listeners hear of a change by
 * signal. A new tab needs an entry in allCases() and in each of the three switches.
 */
#include "preferences/PreferencesNavigation.h"

#include "platform/MainThread.h"

namespace vorn {

// fromRawValue() searches this list, so a case left out here could not be found by its raw value.
QList<PreferencesTab> PreferencesTab::allCases() {
  return {Case::general, Case::systemPrompts, Case::audio, Case::account, Case::notifications, Case::legal};
}

// Inverse of rawValue(): "audio" gives the audio tab, while "Audio" matches nothing.
std::optional<PreferencesTab> PreferencesTab::fromRawValue(const QString& raw) {
  for (const PreferencesTab tab : allCases()) {
    if (tab.rawValue() == raw) return tab;
  }
  return std::nullopt;
}

QString PreferencesTab::rawValue() const {
  switch (m_case) {
    case Case::general:
      return QStringLiteral("general");
    case Case::systemPrompts:
      return QStringLiteral("systemPrompts");
    case Case::audio:
      return QStringLiteral("audio");
    case Case::account:
      return QStringLiteral("account");
    case Case::notifications:
      return QStringLiteral("notifications");
    case Case::legal:
      return QStringLiteral("legal");
  }
  // Reached only if m_case holds none of the listed cases; the result is then a null string.
  return {};
}

QString PreferencesTab::title() const {
  switch (m_case) {
    case Case::general:
      return QStringLiteral("General");
    case Case::systemPrompts:
      return QStringLiteral("System Prompts");
    case Case::audio:
      return QStringLiteral("Audio");
    case Case::account:
      return QStringLiteral("Account");
    case Case::notifications:
      return QStringLiteral("Notifications");
    case Case::legal:
      return QStringLiteral("Legal");
  }
  return {};
}

QString PreferencesTab::symbol() const {
  switch (m_case) {
    case Case::general:
      return QStringLiteral("gearshape");
    case Case::systemPrompts:
      return QStringLiteral("text.bubble");
    case Case::audio:
      return QStringLiteral("waveform");
    case Case::account:
      return QStringLiteral("person.circle");
    case Case::notifications:
      return QStringLiteral("bell");
    case Case::legal:
      return QStringLiteral("doc.text");
  }
  return {};
}

PreferencesNavigation& PreferencesNavigation::shared() {
  // Never released: it outlives every window that reads it.
  static PreferencesNavigation* const instance = new PreferencesNavigation;
  return *instance;
}

PreferencesNavigation::PreferencesNavigation(QObject* parent) : QObject(parent) {}

void PreferencesNavigation::setTab(PreferencesTab tab) {
  assertMainThread();
  // Choosing the current tab again stops here, so a listener that calls setTab() with the same tab
  // does not loop.
  if (m_tab == tab) return;
  // Stored before the signal, so a slot that calls tab() already reads the new choice.
  m_tab = tab;
  Q_EMIT tabChanged();
}

}  // namespace vorn
