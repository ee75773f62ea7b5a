/*
 * Runs a given function on a thread with a fixed stack size and waits for its context. The Job
 * carries the function in and either a context or a failure text out; the caller then returns the
 * context or ends the process.
 */
#include "app/context_thread.h"

#include "support/fatal.h"

#include <cstring>
#include <pthread.h>
#include <string>
#include <unistd.h>

namespace orvane {

namespace {

struct Job {
    std::function<Result<std::shared_ptr<const Context>>()> make;
    std::shared_ptr<const Context> context;
    std::string failure;
};

void* run_job(void* arg) {
    auto* job = static_cast<Job*>(arg);
    std::string name(kContextThreadName);
    ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
    // An exception leaving the thread's start function would terminate the process before the
    // caller could report it, so it becomes text here.
    try {
        auto result = job->make();
        if (result)
            job->context = std::move(*result);
        else
            job->failure = result.error().message;
    } catch (const std::exception& e) {
        job->failure = e.what();
    } catch (...) {
        job->failure = "unknown exception";
    }
    return nullptr;
}

} // namespace

std::shared_ptr<const Context>
create_context_on_thread(std::function<Result<std::shared_ptr<const Context>>()> make) {
    // Lives on the caller's stack; the join below keeps it valid for the thread and lets the
    // results be read without a lock.
    Job job{std::move(make), nullptr, {}};
    pthread_attr_t attr;
    ::pthread_attr_init(&attr);
    ::pthread_attr_setstacksize(&attr, kContextThreadStack);
    pthread_t thread;
    int rc = ::pthread_create(&thread, &attr, run_job, &job);
    ::pthread_attr_destroy(&attr);
    if (rc != 0)
        fatal("unable to create thread with 8MiB stack");
    ::pthread_join(thread, nullptr);
    // A null context returned as success also lands here, with no failure text and so without the
    // first line.
    if (!job.context) {
        std::string text;
        if (!job.failure.empty())
            text += "thread '" + std::string(kContextThreadName) + "' panicked: " + job.failure + "\n";
        text += "the generated Vossa `Context` panicked during creation\n";
        write_stderr(text);
        ::_exit(101);
    }
    return job.context;
}

} // namespace orvane
