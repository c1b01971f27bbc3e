// SPDX-License-Identifier: MIT
// Benchmark of a lab's workers: six simulated instruments, two runs each, queued in a PostgreSQL store and
// measured at a fixed pace where a run's time is its instrument's waits, by one worker with --jobs 1, by
// three workers with --jobs 1 started together (three bench PCs, two of the instruments on each), and by
// one worker with its default jobs; prints each one's wall time, its ratio to the first, and whether all
// stored the same figures. Prints a Markdown table; tests/bench/run-benchmarks.sh runs it.
#include "PostgresCluster.h"
#include "SixInstruments.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace six_instruments;

constexpr int kBenchPcs = 3;

// `cli ARGS` started with its standard output and error in files of `folder` named after `tag`.
pid_t start(const std::string& cli, const std::vector<std::string>& args, const std::string& folder,
            const std::string& tag) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open((folder + "/" + tag + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open((folder + "/" + tag + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0 ||
            ::chdir(folder.c_str()) != 0)
            ::_exit(127);
        std::vector<char*> argv{const_cast<char*>(cli.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(cli.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

// The exit status of `pid`; -1 when it did not exit.
int finish(pid_t pid) {
    int raw = 0;
    if (pid < 0 || ::waitpid(pid, &raw, 0) != pid || !WIFEXITED(raw))
        return -1;
    return WEXITSTATUS(raw);
}

struct Lab {
    int status = 0; // the worst exit status of its workers
    double wallSec = 0;
    std::vector<std::string> runs;
};

// Queues the plan in a fresh database and times `benches.size()` workers started together, each on its
// own bench file with `jobs` (empty: the default), from the first's start to the last's exit.
Lab runLab(const std::string& cli, PostgresCluster& cluster, const std::string& dir, const std::string& name,
           const std::vector<std::string>& benches, const std::string& speed, const std::string& jobs) {
    const std::string db = cluster.freshDatabase();
    const std::string folder = dir + "/" + name;
    std::filesystem::create_directory(folder);
    Lab lab;
    if (finish(start(cli, {"campaign", dir + "/plan.toml", "--queue", "--db", db}, folder, "queue")) != 0) {
        std::fprintf(stderr, "%s", readAll(folder + "/queue.err").c_str());
        lab.status = -1;
        return lab;
    }
    const auto started = std::chrono::steady_clock::now();
    std::vector<pid_t> workers;
    for (size_t i = 0; i < benches.size(); ++i) {
        std::vector<std::string> args{
            "worker", "--db",          db,       "--bench", dir + "/" + benches[i], "--sim-speed",
            speed,    "--until-empty", "--logs", folder};
        if (!jobs.empty())
            args.insert(args.end(), {"--jobs", jobs});
        workers.push_back(start(cli, args, folder, "worker" + std::to_string(i + 1)));
    }
    std::string out;
    for (size_t i = 0; i < workers.size(); ++i) {
        lab.status = std::max(lab.status, finish(workers[i]));
        out += readAll(folder + "/worker" + std::to_string(i + 1) + ".out");
    }
    lab.wallSec = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    lab.runs = runLines(out);
    if (lab.runs.size() != static_cast<size_t>(kInstruments * kRepeats))
        lab.status = std::max(lab.status, 1);
    return lab;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s QUINDLE_CLI [SIM_SPEED]\n", argv[0]);
        return 2;
    }
    if (!PostgresCluster::available()) {
        std::fprintf(stderr, "no PostgreSQL server binaries in %s\n", PostgresCluster::binaries);
        return 2;
    }
    const std::string cli =
        std::filesystem::absolute(argv[1]).string(); // the workers start in folders of their own
    const std::string speed = argc > 2 ? argv[2] : "10";
    char folder[] = "/tmp/quindle-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr)
        return 1;
    const std::string dir = folder;
    {
        // The lab's six instruments, and each bench PC's two of them with the same eyes and seeds.
        std::ofstream all(dir + "/bench-all.txt"), plan(dir + "/plan.toml");
        std::vector<std::ofstream> pcs;
        for (int p = 1; p <= kBenchPcs; ++p)
            pcs.emplace_back(dir + "/bench-pc" + std::to_string(p) + ".txt");
        plan << planText();
        for (int i = 1; i <= kInstruments; ++i) {
            all << benchLine(i);
            pcs[static_cast<size_t>((i - 1) * kBenchPcs / kInstruments)] << benchLine(i);
        }
    }
    int status = 0;
    {
        PostgresCluster cluster;
        const Lab one = runLab(cli, cluster, dir, "one", {"bench-all.txt"}, speed, "1");
        const Lab three = runLab(cli, cluster, dir, "three",
                                 {"bench-pc1.txt", "bench-pc2.txt", "bench-pc3.txt"}, speed, "1");
        const Lab jobs = runLab(cli, cluster, dir, "jobs", {"bench-all.txt"}, speed, "");
        const bool same = three.runs == one.runs && jobs.runs == one.runs;

        std::printf("| workers (%d instruments x %d runs, --sim-speed %s) | exit status | wall time | "
                    "against one worker, --jobs 1 |\n|---|---|---|---|\n",
                    kInstruments, kRepeats, speed.c_str());
        std::printf("| one worker, --jobs 1 | %d | %.2f s | 1.00 |\n", one.status, one.wallSec);
        std::printf("| %d workers, --jobs 1, %d instruments each | %d | %.2f s | %.2f |\n", kBenchPcs,
                    kInstruments / kBenchPcs, three.status, three.wallSec, three.wallSec / one.wallSec);
        std::printf("| one worker, default jobs (%d at once) | %d | %.2f s | %.2f |\n", kInstruments,
                    jobs.status, jobs.wallSec, jobs.wallSec / one.wallSec);
        std::printf("\nThe same figures run by run: %s\n", same ? "yes" : "no");
        status = one.status == 0 && three.status == 0 && jobs.status == 0 && same ? 0 : 1;
    }
    std::filesystem::remove_all(dir);
    return status;
}
