// vorn-fake-backend --port N [--seed FILE]: the tests' fake back end as a program, so a person can run the
// application against it (VORN_API_BASE_URL=http://127.0.0.1:N make run). Built with the tests, never installed.

#include "support/FakeBackend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("vorn-fake-backend"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Serves the fake Vorn back end on 127.0.0.1."));
  parser.addHelpOption();
  const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("The port to listen on."),
                                      QStringLiteral("N"));
  const QCommandLineOption seedOption(
      QStringLiteral("seed"),
      QStringLiteral("JSON answers that replace routes: {\"GET /v1/me\": {\"status\": 200, "
                     "\"body\": {...}, \"headers\": {...}}}."),
      QStringLiteral("FILE"));
  const QCommandLineOption outputOption(
      QStringLiteral("generation-output"),
      QStringLiteral("Serves the file's bytes as the generation output ID (repeatable)."), QStringLiteral("ID=FILE"));
  parser.addOption(portOption);
  parser.addOption(seedOption);
  parser.addOption(outputOption);
  parser.process(app);

  bool portOK = false;
  const uint port = parser.value(portOption).toUInt(&portOK);
  if (!parser.isSet(portOption) || !portOK || port == 0 || port > 65535) {
    std::fprintf(stderr, "vorn-fake-backend: give a port from 1 to 65535 with --port N\n");
    return 2;
  }
  vorn::test::FakeBackend backend(static_cast<quint16>(port));
  if (!backend.isListening()) {
    std::fprintf(stderr, "vorn-fake-backend: cannot listen on 127.0.0.1:%u\n", port);
    return 1;
  }
  if (parser.isSet(seedOption)) {
    QFile file(parser.value(seedOption));
    if (!file.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "vorn-fake-backend: cannot read %s\n", qPrintable(file.fileName()));
      return 1;
    }
    if (const std::optional<QString> problem = backend.seed(file.readAll())) {
      std::fprintf(stderr, "vorn-fake-backend: %s: %s\n", qPrintable(file.fileName()), qPrintable(*problem));
      return 1;
    }
  }
  for (const QString& output : parser.values(outputOption)) {
    const qsizetype split = output.indexOf(QLatin1Char('='));
    QFile file(output.mid(split + 1));
    if (split < 1 || !file.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "vorn-fake-backend: give --generation-output ID=FILE with a readable file\n");
      return 1;
    }
    backend.putGenerationOutput(output.left(split), file.readAll());
  }
  backend.setRequestObserver(
      [](const vorn::test::FakeHttpServer::Request& request, const vorn::test::FakeHttpServer::Response& response) {
        std::printf("%s %s -> %d\n", request.method.constData(), qPrintable(request.path), response.status);
        std::fflush(stdout);
      });
  std::printf("vorn-fake-backend: serving http://127.0.0.1:%u\n", port);
  std::fflush(stdout);
  return app.exec();
}
