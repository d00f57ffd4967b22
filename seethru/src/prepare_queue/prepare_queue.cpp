/*
 * Requests meet the worker in a map of jobs keyed by destination and a deque of destinations still
 * to be taken, both under one mutex. Submit adds its callback to a job found in the map, or
 * creates the job and wakes the worker. The worker takes the oldest destination, runs it unlocked,
 * removes the job and passes its callbacks to post. The destructor joins the worker before it
 * cancels what is left.
 */
#include "prepare_queue/prepare_queue.h"

#include <exception>
#include <system_error>
#include <utility>

namespace seethru::prepare_queue {

PrepareQueue::PrepareQueue(Runner runner, Post post)
    : _runner(std::move(runner)), _post(std::move(post)) {
    try {
        _worker = std::thread(&PrepareQueue::_run, this);
    } catch (const std::system_error& error) {
        throw std::system_error(error.code(), "thread constructor failed");
    }
}

void PrepareQueue::RequestStop() {
    {
        // Setting the flag under the mutex keeps the worker from missing the wake-up between
        // testing its condition and going to sleep.
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _cv.notify_all();
}

PrepareQueue::~PrepareQueue() {
    RequestStop();
    if (_worker.joinable()) {
        _worker.join();
    }
    // The worker has gone: whatever is left never started. The map is ordered by path.
    std::map<std::string, Job> unstarted;
    {
        std::lock_guard lock(_mutex);
        unstarted.swap(_jobs);
        _pending.clear();
    }
    const Outcome cancelled{kCancelledCode, kCancelled};
    for (auto& [destination, job] : unstarted) {
        _deliver(std::move(job.callbacks), cancelled);
    }
}

void PrepareQueue::Submit(const std::string& source, const std::string& destination,
                          std::uint32_t edge, Callback callback) {
    {
        std::lock_guard lock(_mutex);
        auto found = _jobs.find(destination);
        // Submitting a, b, a leaves a and b in _pending, with two callbacks on a's job.
        if (found != _jobs.end()) {
            found->second.callbacks.push_back(std::move(callback));
            return;
        }
        Job job{source, edge, {}};
        job.callbacks.push_back(std::move(callback));
        _jobs.emplace(destination, std::move(job));
        _pending.push_back(destination);
    }
    _cv.notify_one();
}

void PrepareQueue::_run() {
    std::unique_lock lock(_mutex);
    for (;;) {
        _cv.wait(lock, [this] { return _stopping || !_pending.empty(); });
        // Tested before _pending is looked at, so a stop leaves queued jobs in the map for the
        // destructor.
        if (_stopping) {
            return;
        }
        const std::string destination = std::move(_pending.front());
        _pending.pop_front();
        // The job stays in the map while it runs, so that later requests join it.
        const Job& job = _jobs.at(destination);
        const std::string source = job.source;
        const std::uint32_t edge = job.edge;
        lock.unlock();

        Outcome outcome;
        try {
            outcome = _runner(source, destination, edge);
        } catch (const std::exception& error) {
            outcome = Outcome{kExceptionCode, error.what()};
        } catch (...) {
            outcome = Outcome{kExceptionCode, kUnknownException};
        }

        lock.lock();
        // Removal under the lock is the cut-off for joining: a Submit before it shares this
        // outcome, a later one starts a new job.
        auto node = _jobs.extract(destination);
        lock.unlock();
        _deliver(std::move(node.mapped().callbacks), outcome);
        lock.lock();
    }
}

void PrepareQueue::_deliver(std::vector<Callback> callbacks, const Outcome& outcome) const {
    for (Callback& callback : callbacks) {
        // Without post the task has nowhere to run; an empty callback has nothing to call.
        if (!_post || !callback) {
            continue;
        }
        try {
            _post([callback = std::move(callback), outcome] { callback(outcome); });
        } catch (...) {
            // The next requester still gets its answer.
        }
    }
}

}  // namespace seethru::prepare_queue
