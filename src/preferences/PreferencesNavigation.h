#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace vorn {

// The panes of the settings window, in the order of its tabs.
class PreferencesTab {
 public:
  enum class Case { general, systemPrompts, audio, account, notifications, legal };

  constexpr PreferencesTab(Case value) : m_case(value) {}  // NOLINT: a tab is its case
  static QList<PreferencesTab> allCases();
  // Exactly one of the six raw values (case-sensitive); nothing for any other text.
  static std::optional<PreferencesTab> fromRawValue(const QString& raw);

  Case value() const { return m_case; }
  QString rawValue() const;
  QString title() const;
  // The name of the tab's symbol.
  QString symbol() const;

  friend bool operator==(PreferencesTab a, PreferencesTab b) { return a.m_case == b.m_case; }

 private:
  Case m_case;
};

// Which pane the settings window shows: one object for the whole process, so the choice survives
// closing and reopening the window (not a relaunch). Only the settings window reads it. Main thread.
class PreferencesNavigation : public QObject {
  Q_OBJECT
 public:
  static PreferencesNavigation& shared();

  explicit PreferencesNavigation(QObject* parent = nullptr);

  PreferencesTab tab() const { return m_tab; }
  // Signals only a real change.
  void setTab(PreferencesTab tab);

 Q_SIGNALS:
  void tabChanged();

 private:
  PreferencesTab m_tab = PreferencesTab::Case::general;
};

}  // namespace vorn
