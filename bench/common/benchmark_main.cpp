// main() of the google-benchmark programs (target orvane_bench_main; a program that links
// it defines no main of its own). Runs the benchmarks as BENCHMARK_MAIN would, and exits
// non-zero when a benchmark reported an error (State::SkipWithError: a wrong result, data
// or a tool missing) or when no benchmark ran, so that `make bench` cannot pass on a
// figure that was never measured.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Shows the runs as the chosen reporter does and notes every errored one.
class CheckingReporter final : public benchmark::BenchmarkReporter {
  public:
    explicit CheckingReporter(std::unique_ptr<benchmark::BenchmarkReporter> shown)
        : m_shown(std::move(shown)) {}

    bool ReportContext(const Context& context) override { return m_shown->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.error_occurred)
                m_errors.push_back(run.benchmark_name() + ": " + run.error_message);
        }
        m_shown->ReportRuns(runs);
    }
    void Finalize() override { m_shown->Finalize(); }

    const std::vector<std::string>& errors() const { return m_errors; }

  private:
    std::unique_ptr<benchmark::BenchmarkReporter> m_shown;
    std::vector<std::string> m_errors;
};

// The reporter that --benchmark_format asks for (console unless json), read before
// Initialize takes the flags out of argv.
std::unique_ptr<benchmark::BenchmarkReporter> shown_reporter(int argc, char** argv) {
    std::string format = "console";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--benchmark_format=", 19) == 0)
            format = argv[i] + 19;
    }
    if (format == "json")
        return std::make_unique<benchmark::JSONReporter>();
    return std::make_unique<benchmark::ConsoleReporter>(::isatty(STDOUT_FILENO)
                                                            ? benchmark::ConsoleReporter::OO_ColorTabular
                                                            : benchmark::ConsoleReporter::OO_Tabular);
}

} // namespace

int main(int argc, char** argv) {
    const char* name = argc > 0 ? argv[0] : "benchmark";
    CheckingReporter reporter(shown_reporter(argc, argv));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const size_t ran = benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (ran == 0) {
        std::fprintf(stderr, "%s: no benchmark ran\n", name);
        return 1;
    }
    for (const auto& error : reporter.errors())
        std::fprintf(stderr, "%s: %s\n", name, error.c_str());
    return reporter.errors().empty() ? 0 : 1;
}
