// SPDX-License-Identifier: MIT
// A throwaway PostgreSQL cluster for the store's tests: initdb into a temporary folder, a server on a unix
// socket in that folder only, stopped and removed at the end. As root the server runs as `nobody`, since
// PostgreSQL refuses to run as root.
#pragma once

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <libpq-fe.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

class PostgresCluster {
public:
    static constexpr const char* binaries = "/usr/lib/postgresql/15/bin";

    static bool available() { return std::filesystem::exists(std::string(binaries) + "/pg_ctl"); }

    PostgresCluster() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quindle-pg-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_dir = pattern;
        if (::geteuid() == 0) {
            m_asUser = "setpriv --reuid=nobody --regid=nogroup --clear-groups -- ";
            run("chown nobody:nogroup " + m_dir, false);
        }
        watchForExit();
        run(m_asUser + binaries + "/initdb -A trust -U quindle -E UTF8 --no-sync -D " + m_dir + "/data");
        start();
    }
    ~PostgresCluster() {
        stop();
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    void start() {
        // Only the unix socket in the cluster's folder: no port on the network, no clash with any other
        // server.
        run(m_asUser + binaries + "/pg_ctl start -w -s -D " + m_dir + "/data -l " + m_dir +
            "/server.log -o \"-k " + m_dir + " -p 5433 -c listen_addresses='' -c fsync=off\"");
    }
    // Stops the server at once, as a crash or a pulled cable would: no shutdown checkpoint.
    void stop() { run(m_asUser + binaries + "/pg_ctl stop -s -w -m immediate -D " + m_dir + "/data", false); }

    // The URL of a new, empty database.
    std::string freshDatabase() {
        const std::string name = "store_" + std::to_string(++m_databases);
        PGconn* conn = PQconnectdb(url("postgres").c_str());
        PQclear(PQexec(conn, ("CREATE DATABASE " + name).c_str()));
        PQfinish(conn);
        return url(name);
    }

    std::string url(const std::string& database) const {
        return "postgresql://quindle@/" + database + "?host=" + m_dir + "&port=5433";
    }

    // The server processes that serve connections to the database of `databaseUrl`, one of freshDatabase's.
    std::vector<pid_t> backends(const std::string& databaseUrl) {
        const size_t from = databaseUrl.find("@/") + 2;
        PGconn* conn = PQconnectdb(url("postgres").c_str());
        PGresult* result = PQexec(conn, ("SELECT pid FROM pg_stat_activity WHERE datname = '" +
                                         databaseUrl.substr(from, databaseUrl.find('?') - from) + "'")
                                            .c_str());
        std::vector<pid_t> pids;
        for (int row = 0; row < PQntuples(result); ++row)
            pids.push_back(std::atoi(PQgetvalue(result, row, 0)));
        PQclear(result);
        PQfinish(conn);
        return pids;
    }

    // The URL of `databaseUrl`'s database for a user who may read its tables and write none.
    std::string readOnlyUrl(const std::string& databaseUrl) {
        PGconn* conn = PQconnectdb(databaseUrl.c_str());
        PQclear(PQexec(conn, "CREATE ROLE reader LOGIN")); // or it exists already
        PQclear(PQexec(conn, "GRANT SELECT ON ALL TABLES IN SCHEMA public TO reader"));
        PQfinish(conn);
        return "postgresql://reader" + databaseUrl.substr(databaseUrl.find("@/"));
    }

private:
    // A test program that crashes or is killed runs no destructor: a watcher process stops the server and
    // removes its folder as soon as this process is gone, however it went (the end of a pipe only this
    // process holds).
    void watchForExit() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe2 failed");
        if (::fork() == 0) {
            ::close(fds[1]);
            // Nothing of the test's output held open: whoever reads it sees its end when the test ends.
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            char byte;
            while (::read(fds[0], &byte, 1) != 0) {
            }
            stop();
            std::error_code ignored;
            std::filesystem::remove_all(m_dir, ignored);
            ::_exit(0);
        }
        ::close(fds[0]);
        m_exitPipe = fds[1]; // closed by the system at exit, never by hand
    }

    void run(const std::string& command, bool mustWork = true) {
        if (std::system((command + " >/dev/null 2>&1").c_str()) != 0 && mustWork)
            throw std::runtime_error("failed: " + command);
    }

    std::string m_dir;
    std::string m_asUser;
    int m_databases = 0;
    int m_exitPipe = -1;
};

// Server processes stopped (SIGSTOP) while it exists, as a hung server or a partition leaves a client: the
// socket stays open and nothing answers. They go on at the end, also when a test fails.
struct FrozenBackends {
    explicit FrozenBackends(std::vector<pid_t> stopped) : pids(std::move(stopped)) {
        for (const pid_t pid : pids)
            ::kill(pid, SIGSTOP);
    }
    ~FrozenBackends() {
        for (const pid_t pid : pids)
            ::kill(pid, SIGCONT);
    }
    std::vector<pid_t> pids;
};
