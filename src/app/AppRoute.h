#pragma once

#include "storage/ProjectStub.h"

#include <QHashFunctions>

#include <optional>

namespace vorn {

// The screen the main window shows.
class AppRoute {
 public:
  enum class Case { signIn, waitlist, projectList, editor, library };

  static AppRoute signIn() { return AppRoute(Case::signIn); }
  static AppRoute waitlist() { return AppRoute(Case::waitlist); }
  static AppRoute projectList() { return AppRoute(Case::projectList); }
  static AppRoute editor(const ProjectStub& stub) { return AppRoute(Case::editor, stub); }
  static AppRoute library() { return AppRoute(Case::library); }

  Case kind() const { return m_case; }
  // The project of an `editor` route.
  const std::optional<ProjectStub>& stub() const { return m_stub; }

  // "signIn", "waitlist", "projectList", "editor" or "library".
  QString name() const;

  friend bool operator==(const AppRoute&, const AppRoute&) = default;

 private:
  explicit AppRoute(Case c, std::optional<ProjectStub> stub = std::nullopt) : m_case(c), m_stub(std::move(stub)) {}

  Case m_case;
  std::optional<ProjectStub> m_stub;
};

size_t qHash(const AppRoute& route, size_t seed = 0);

// How the project list was reached.
enum class EntryFlowAuthSource { interactive, storedSession, editorReturn, planSelection };

}  // namespace vorn
