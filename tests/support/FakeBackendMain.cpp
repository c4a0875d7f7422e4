// vorn-fake-backend --port N [--seed FILE]: the tests' fake back end as a program, so a person can run the
// application against it (VORN_API_BASE_URL=http://127.0.0.1:N make run) and play another computer through its
// control calls (see --help). Built with the tests, never installed.

#include "support/FakeBackend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>

// Checks the command line, brings up the back end on the chosen port and hands control to the Qt
// event loop, which does the serving. The order matters: the port is checked before the back end
// is built, since the check right after it expects it to be listening already, and seeds and
// generation outputs are loaded before the loop runs, so the first request finds them in place.
// Start-up failures go to stderr and end the program, with exit code 2 for a bad port and 1 for a
// port that cannot be opened or a file that cannot be used.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("vorn-fake-backend"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Serves the fake Vorn back end on 127.0.0.1.\n"
      "\n"
      "Control calls, accepted from this machine only (no token), to act as another computer and to break answers:\n"
      "  POST   /control/projects/ID/push     another computer's revision on top of the head; body\n"
      "                                       {\"documentGzipBase64\": ..., \"deviceName\": ...}, both optional\n"
      "                                       (the head's document again without one); sends \"head-moved\"\n"
      "  POST   /control/projects/ID/lease    another computer takes the edit lease; body {\"deviceId\": ...,\n"
      "                                       \"deviceName\": ...}, optional; sends \"lease-taken\"\n"
      "  DELETE /control/projects/ID          another computer deletes the project; sends \"deleted\"\n"
      "  POST   /control/answers              body {\"route\": \"PUT /v1/projects/{id}/revisions/{revision}\",\n"
      "                                       \"fault\": \"stall\" or \"drop\", \"count\": N}: the route's next N\n"
      "                                       requests get no answer or a dropped connection; route\n"
      "                                       \"finalize-after-commit\" moves the head first, then loses the answer\n"
      "  POST   /control/answers/release      drops every request still held by a stall\n"
      "Every finalisation that moves a head sends \"head-moved\" to the project's open event streams.\n"
      "For example: curl -X POST http://127.0.0.1:N/control/projects/ID/lease"));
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
  // Ends the program itself on --help or an unknown option, so the code below runs only with
  // options that parsed.
  parser.process(app);

  bool portOK = false;
  const uint port = parser.value(portOption).toUInt(&portOK);
  // The upper bound has to be tested before the cast to quint16 below, which would turn 70000 into
  // 4464. Zero is refused too: listening on it makes the system pick a port, while the URL printed
  // later shows the number given here.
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
    // A returned text is the problem found; an empty optional means the seed was taken.
    if (const std::optional<QString> problem = backend.seed(file.readAll())) {
      std::fprintf(stderr, "vorn-fake-backend: %s: %s\n", qPrintable(file.fileName()), qPrintable(*problem));
      return 1;
    }
  }
  for (const QString& output : parser.values(outputOption)) {
    // Only the first equals sign splits, so the path may hold more: "a=/tmp/x=1.png" gives the ID
    // "a" and the path "/tmp/x=1.png".
    const qsizetype split = output.indexOf(QLatin1Char('='));
    QFile file(output.mid(split + 1));
    // split is -1 without an equals sign and 0 with an empty ID; both are refused before the file
    // is opened.
    if (split < 1 || !file.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "vorn-fake-backend: give --generation-output ID=FILE with a readable file\n");
      return 1;
    }
    backend.putGenerationOutput(output.left(split), file.readAll());
  }
  backend.setRequestObserver(
      [](const vorn::test::FakeHttpServer::Request& request, const vorn::test::FakeHttpServer::Response& response) {
        std::printf("%s %s -> %d\n", request.method.constData(), qPrintable(request.path), response.status);
        // Stdout to a pipe or file is block-buffered, so without the flush these lines would show
        // up late.
        std::fflush(stdout);
      });
  std::printf("vorn-fake-backend: serving http://127.0.0.1:%u\n", port);
  std::fflush(stdout);
  return app.exec();
}
