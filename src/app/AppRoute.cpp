/*
 * Gives a route a fixed text name and a hash to go with its equality.
 */
#include "app/AppRoute.h"

namespace vorn {

QString AppRoute::name() const {
  switch (m_case) {
    case Case::signIn:
      return QStringLiteral("signIn");
    case Case::waitlist:
      return QStringLiteral("waitlist");
    case Case::projectList:
      return QStringLiteral("projectList");
    case Case::editor:
      return QStringLiteral("editor");
    case Case::library:
      return QStringLiteral("library");
  }
  return {};
}

size_t qHash(const AppRoute& route, size_t seed) {
  size_t h = qHashMulti(seed, static_cast<int>(route.kind()));
  // A field left out here, such as the tone, can at worst add collisions; one that equality
  // ignores must stay out, or equal routes would hash apart.
  if (const auto& stub = route.stub()) {
    h = qHashMulti(h, stub->id, stub->libraryID.projectID, stub->libraryID.locationKey.value_or(QString()), stub->name,
                   stub->shortID, stub->lastOpened, stub->createdAt, stub->modifiedAt,
                   stub->url.value_or(QUrl()).toString());
  }
  return h;
}

}  // namespace vorn
