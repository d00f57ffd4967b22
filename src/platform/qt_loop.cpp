#include "platform/qt_loop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <chrono>
#include <stdexcept>

namespace kibbo {
namespace {
const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
}

class QtLoop::Receiver : public QObject {
  public:
    explicit Receiver(QtLoop& loop) : _loop(loop) {}

  protected:
    bool event(QEvent* e) override {
        if (e->type() == kWakeEvent) {
            _loop._runPosted();
            return true;
        }
        return QObject::event(e);
    }

  private:
    QtLoop& _loop;
};

QtLoop::QtLoop() : _receiver(std::make_unique<Receiver>(*this)), _scope(*this) {
    // A task that posts and then waits in a nested event loop (a modal dialog) left its
    // posts to a turn that has not come back: they wake the loop before it sleeps.
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, _receiver.get(),
                         [this] { _wakeIfLeft(); });
    }
}

QtLoop::~QtLoop() {
    // Tasks and timers destroyed here may destroy suspended coroutines whose
    // destructors post or cancel again: empty everything first, then let them go.
    std::deque<Task> posted;
    {
        std::lock_guard lock(_mutex);
        _closing = true;
        posted.swap(_posted);
    }
    auto timers = std::move(_timers);
    _timers.clear();
    for (auto& [id, entry] : timers) {
        delete entry.timer;
    }
    posted.clear();
    timers.clear();
}

void QtLoop::post(Task task) {
    bool wake = false;
    {
        std::unique_lock lock(_mutex);
        if (_closing) {
            lock.unlock();
            return;  // `task` is destroyed here, outside the lock
        }
        _posted.push_back(std::move(task));
        // A task of the running batch, in no nested event loop: the batch takes it next.
        const bool drained = _drainLevel >= 0 && QThread::currentThread() == _receiver->thread() &&
                             QThread::currentThread()->loopLevel() == _drainLevel;
        wake = !_wakePending && !drained;
        _wakePending = _wakePending || wake;
    }
    if (wake) {
        QCoreApplication::postEvent(_receiver.get(), new QEvent(kWakeEvent));
    }
}

void QtLoop::_runPosted() {
    _runBatch(nullptr);
}

void QtLoop::_runBatch(Task* first) {
    // Runs `first` and what was queued when the wake-up arrived, then what those tasks
    // posted, for a few rounds; what is left then gets a new wake-up, so Qt's own events
    // (input, paint) interleave with long task chains.
    constexpr int kRounds = 8;
    const int level = QThread::currentThread()->loopLevel();
    int outer = -1;  // the level of a batch this one runs inside (a nested event loop)
    {
        std::lock_guard lock(_mutex);
        outer = _drainLevel;
        if (first != nullptr) {
            _drainLevel = level;
        }
    }
    if (first != nullptr) {
        (*first)();
    }
    for (int round = 0; round < kRounds; ++round) {
        std::deque<Task> batch;
        {
            std::lock_guard lock(_mutex);
            if (_posted.empty()) {
                break;
            }
            batch.swap(_posted);
            _wakePending = false;
            _drainLevel = level;
        }
        for (auto& task : batch) {
            task();
        }
    }
    {
        std::lock_guard lock(_mutex);
        _drainLevel = outer;
    }
    _wakeIfLeft();
}

void QtLoop::_wakeIfLeft() {
    bool wake = false;
    {
        std::lock_guard lock(_mutex);
        wake = !_posted.empty() && !_wakePending && !_closing;
        _wakePending = _wakePending || wake;
    }
    if (wake) {
        QCoreApplication::postEvent(_receiver.get(), new QEvent(kWakeEvent));
    }
}

TimerId QtLoop::_start(Duration delay, Task task, bool periodic) {
    TimerId id = _nextId++;
    auto* timer = new QTimer(_receiver.get());
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!periodic);
    auto shared = std::make_shared<Task>(std::move(task));
    _timers.emplace(id, Entry{timer, shared});
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
    timer->setInterval(static_cast<int>(ms < 0 ? 0 : ms));
    QObject::connect(timer, &QTimer::timeout, _receiver.get(), [this, id, periodic] {
        auto it = _timers.find(id);
        if (it == _timers.end()) {
            return;
        }
        std::shared_ptr<Task> running = it->second.task;
        if (!periodic) {
            it->second.timer->deleteLater();
            _timers.erase(it);
        }
        // What the timer's task posts runs in this turn, without a wake-up of its own.
        _runBatch(running.get());
    });
    timer->start();
    return id;
}

TimerId QtLoop::startTimer(Duration delay, Task task) {
    return _start(delay, std::move(task), false);
}

TimerId QtLoop::startPeriodic(Duration period, Task tick) {
    if (period <= Duration::zero()) {
        throw std::invalid_argument("periodic timer needs a positive period");
    }
    return _start(period, std::move(tick), true);
}

void QtLoop::cancelTimer(TimerId id) {
    auto it = _timers.find(id);
    if (it == _timers.end()) {
        return;
    }
    Entry entry = std::move(it->second);
    _timers.erase(it);
    entry.timer->stop();
    entry.timer->deleteLater();
}

WallTime QtLoop::now() const {
    return std::chrono::system_clock::now();
}

SteadyTime QtLoop::steadyNow() const {
    return std::chrono::steady_clock::now();
}

}  // namespace kibbo
