#include "gallery/DesignGallery.h"
#include "media/HardwareProfile.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTextStream>

#include <cstdio>

// Renders every entry of the design gallery into DIR/<objectName>--<state>.png, at 1 or the given number of
// device pixels per logical pixel. Runs without a display: QT_QPA_PLATFORM=offscreen design_gallery --out DIR.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Renders the controls of the design library into PNG files."));
  parser.addHelpOption();
  parser.addOption(
      {QStringLiteral("out"), QStringLiteral("Folder to write the pictures into."), QStringLiteral("DIR")});
  parser.addOption({QStringLiteral("scale"), QStringLiteral("Device pixels per logical pixel (default 1)."),
                    QStringLiteral("N"), QStringLiteral("1")});
  parser.process(app);
  QTextStream err(stderr);
  if (!parser.isSet(QStringLiteral("out"))) {
    err << "design_gallery: --out DIR is required\n";
    return 2;
  }
  bool ok = false;
  const double scale = parser.value(QStringLiteral("scale")).toDouble(&ok);
  if (!ok || !(scale > 0) || scale > 8) {
    err << "design_gallery: --scale takes a number above 0 and at most 8\n";
    return 2;
  }
  QDir out(parser.value(QStringLiteral("out")));
  if (!out.mkpath(QStringLiteral("."))) {
    err << "design_gallery: cannot create " << out.path() << "\n";
    return 1;
  }
  // The pictures show settled states: with effects off, fades and state changes end the moment they start.
  vorn::HardwareProfile::shared().handleMemoryPressureEvent(vorn::MemoryPressureLevel::critical);
  int failures = 0;
  for (const vorn::DesignGallery::Entry& entry : vorn::DesignGallery::entries()) {
    const vorn::DesignGallery::Rendering rendering = vorn::DesignGallery::render(entry, scale);
    if (!rendering.image.save(out.filePath(rendering.fileName))) {
      err << "design_gallery: cannot write " << out.filePath(rendering.fileName) << "\n";
      ++failures;
    }
  }
  QTextStream(stdout) << "design_gallery: wrote " << vorn::DesignGallery::entries().size() - failures << " pictures to "
                      << out.path() << "\n";
  return failures == 0 ? 0 : 1;
}
