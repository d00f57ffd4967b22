#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace seethru::prepare_queue {

// The result of one preparation: code 0 with an empty message on success.
struct Outcome {
    std::int32_t code = 0;
    std::string message;
};

// Outcome codes of the queue itself.
inline constexpr std::int32_t kExceptionCode = -99;  // the runner threw
inline constexpr std::int32_t kCancelledCode = -100;
inline constexpr char kUnknownException[] = "unknown exception";
inline constexpr char kCancelled[] = "cancelled";

// Runs preparation jobs one at a time on a single worker thread, in the order of their
// first submission. Requests for a destination that is queued or running join that job and
// all receive its one outcome. Outcomes are delivered only through `post`, never on the
// worker thread directly.
//
// Destruction lets the running job finish (its callbacks get the real outcome), then
// answers every job that has not started with (-100, "cancelled"), in ascending order of
// destination path. Submit and destruction may be called from any thread except the worker
// (a posted task that destroys the queue must not run on the worker).
class PrepareQueue {
  public:
    using Runner = std::function<Outcome(const std::string& source, const std::string& destination,
                                         std::uint32_t edge)>;
    using Task = std::function<void()>;
    using Post = std::function<void(Task)>;
    using Callback = std::function<void(Outcome)>;

    struct Job {
        std::string source;
        std::uint32_t edge = 0;
        std::vector<Callback> callbacks;  // in submission order
    };

    // Starts the worker. Throws std::system_error ("thread constructor failed") when the
    // thread cannot be started.
    PrepareQueue(Runner runner, Post post);
    ~PrepareQueue();
    PrepareQueue(const PrepareQueue&) = delete;
    PrepareQueue& operator=(const PrepareQueue&) = delete;

    // Queues a job for `destination`, or joins the one already queued or running there
    // (its `source` and `edge` win). An empty callback is accepted and never called.
    void Submit(const std::string& source, const std::string& destination, std::uint32_t edge,
                Callback callback);

    // Stops taking jobs: the running one finishes, the others wait for the destructor to
    // cancel them. The destructor's first step; callable earlier to hold the queue still
    // while a running job ends. Harmless to repeat.
    void RequestStop();

  private:
    void _run();
    // Posts one task per callback; what post throws is swallowed.
    void _deliver(std::vector<Callback> callbacks, const Outcome& outcome) const;

    const Runner _runner;  // called on the worker only, without _mutex
    const Post _post;      // called without _mutex
    std::mutex _mutex;
    std::condition_variable _cv;       // wakes the worker: a job queued, or stopping
    std::deque<std::string> _pending;  // guarded by _mutex: destinations not yet taken
    std::map<std::string, Job> _jobs;  // guarded by _mutex: queued and running jobs
    bool _stopping = false;            // guarded by _mutex
    std::thread _worker;               // started by the constructor, joined by the destructor
};

}  // namespace seethru::prepare_queue
