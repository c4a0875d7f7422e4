/*
 * Checks the open panel's logic without showing a panel: the request built from the FCPXML switch,
 * and the step that turns a picked URL into the URL to open, or into nothing. The switch reaches
 * the second step only through the request. Real files are laid out in a temporary folder, because
 * a bundle name counts only if the bundle exists.
 */
#include "projects/ProjectOpenPanel.h"

#include "support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(ProjectOpenPanel, TheRequestAdmitsFCPXMLOnlyWithTheSwitch) {
  const ProjectOpenPanelRequest off = projectOpenPanelRequest(false);
  EXPECT_EQ(off.title, QStringLiteral("Open Project"));
  EXPECT_EQ(off.message, QStringLiteral("Select a .vornproj file to open."));
  EXPECT_FALSE(off.admitsFCPXML);
  EXPECT_EQ(off.nameFilters, QStringList{QStringLiteral("Vorn Studio projects (*.vornproj)")});

  const ProjectOpenPanelRequest on = projectOpenPanelRequest(true);
  EXPECT_TRUE(on.admitsFCPXML);
  ASSERT_EQ(on.nameFilters.size(), 2);
  // The project filter stays first and unchanged; the switch only adds a second one after it.
  EXPECT_EQ(on.nameFilters.first(), off.nameFilters.first());
  EXPECT_TRUE(on.nameFilters.last().contains(QStringLiteral("*.fcpxml"))) << on.nameFilters.last().toStdString();
}

TEST(ProjectOpenPanel, APickStandsForABundleOrAnAdmittedFCPXMLFile) {
  test::TempDir dir;
  dir.write(QStringLiteral("Trip.vornproj/project.json"), "{}");
  // Holds the same project.json as the bundle, so the two folders differ in name alone.
  dir.write(QStringLiteral("Plain/project.json"), "{}");
  dir.write(QStringLiteral("Cut.FCPXML"), "<fcpxml/>");
  dir.write(QStringLiteral("notes.txt"), "x");
  const QUrl bundle = QUrl::fromLocalFile(dir.path(QStringLiteral("Trip.vornproj")));
  const QUrl fcpxml = QUrl::fromLocalFile(dir.path(QStringLiteral("Cut.FCPXML")));
  const auto local = [&dir](const char* relative) {
    return QUrl::fromLocalFile(dir.path(QString::fromUtf8(relative)));
  };

  struct Case {
    const char* name;
    QUrl picked;
    bool switchOn;
    // Empty when the pick must be refused.
    std::optional<QUrl> expected;
  };
  // The plain folder, its project file, the text file and the remote address are tried with the
  // switch on, so their refusal cannot come from the switch being off. Picks of the bundle are
  // tried with it off, as they must not depend on it.
  const Case cases[] = {
      {"the bundle folder itself", bundle, false, bundle},
      {"the bundle folder with a trailing slash", local("Trip.vornproj/"), false, bundle},
      {"the project file inside a bundle means the bundle", local("Trip.vornproj/project.json"), false, bundle},
      {"a project file in a plain folder", local("Plain/project.json"), true, std::nullopt},
      {"a plain folder", local("Plain"), true, std::nullopt},
      {"an FCPXML file with the switch off", fcpxml, false, std::nullopt},
      {"an FCPXML file with the switch on, any letter case", fcpxml, true, fcpxml},
      {"another file", local("notes.txt"), true, std::nullopt},
      {"a bundle name that does not exist", local("Gone.vornproj"), false, std::nullopt},
      {"a remote address", QUrl(QStringLiteral("https://example.com/Trip.vornproj")), true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(projectOpenPanelPick(c.picked, projectOpenPanelRequest(c.switchOn)), c.expected);
  }
}

}  // namespace
}  // namespace vorn
