#include "platform/qt_process_starter.h"

#include <QProcess>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace kibbo {
namespace {

class QtProcess final : public Process {
  public:
    explicit QtProcess(QProcess* process) : _process(process) {
        QObject::connect(_process, &QProcess::finished, _process,
                         [exited = _exited](int code, QProcess::ExitStatus status) {
                             exited.complete(status == QProcess::CrashExit ? -1 : code);
                         });
    }
    ~QtProcess() override {
        // A child still running is left to end on its own; Qt reaps it and the QProcess
        // goes with it.
        if (_process->state() == QProcess::NotRunning) {
            delete _process;
        } else {
            QObject::connect(_process, &QProcess::finished, _process, &QObject::deleteLater);
        }
    }
    void kill() override {
        if (_process->state() != QProcess::NotRunning) {
            _process->terminate();  // SIGTERM
        }
    }
    Future<int> exited() override { return _exited.future(); }

  private:
    QProcess* _process;
    Promise<int> _exited;
};

}  // namespace

Future<std::shared_ptr<Process>> QtProcessStarter::start(std::string executable,
                                                         std::vector<std::string> arguments) {
    auto* process = new QProcess();
    QStringList args;
    for (const auto& a : arguments) {
        args << QString::fromStdString(a);
    }
    process->setProgram(QString::fromStdString(executable));
    process->setArguments(args);
    // A child never reads the application's input nor writes into its log.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // The handle exists only once the child runs; until then the QProcess owns itself.
    // The promise is let go once settled: the handle it carries owns the QProcess that
    // owns these connections.
    Promise<std::shared_ptr<Process>> started;
    auto pending = std::make_shared<std::optional<Promise<std::shared_ptr<Process>>>>(started);
    QObject::connect(process, &QProcess::started, process, [pending, process] {
        if (*pending) {
            (*pending)->complete(std::make_shared<QtProcess>(process));
            pending->reset();
        }
    });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [pending, process, executable](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart && *pending) {
                             (*pending)->fail(std::runtime_error("cannot start " + executable));
                             pending->reset();
                             process->deleteLater();
                         }
                     });
    process->start();
    return started.future();
}

}  // namespace kibbo
