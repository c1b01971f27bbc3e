// SPDX-License-Identifier: MIT
// A measurement session on a thread of its own. A front end sends it commands, which the session's thread
// takes in order (during a run, after every point); what the session tells comes back as deliveries run
// on the front end's thread, each with a snapshot of what the session then showed; what it asks of a
// person (a message, a path, the setup) is asked on the front end's thread while the session waits for
// the answer. A Stop is taken at once. Several hosts may run side by side in one process, each session
// owning its instrument connection.
#pragma once

#include "FrontEndQueue.h"
#include "MeasurementSession.h"
#include "SessionSnapshot.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class SessionHost {
public:
    using Command = std::function<void(MeasurementSession&)>;

    // `services` as a session takes them: their messenger and run timer are the front end's and are used
    // on its thread only, as are `events` and `setup`. `wake` is called when there is something to
    // deliver: it has the front end's thread call deliver() (the window's queued call); the command line
    // calls settle() instead.
    SessionHost(SessionServices services, SessionEvents& events, SetupSource& setup,
                SessionOptions options = {}, std::function<void()> wake = {});

    // In lockstep, a command sent from the front end's thread (not from a delivery) returns only once the
    // session has done it and everything it told was delivered, and the session waits for each delivery to
    // run: a test sees what a person sees, in the same order every time, and can look right after a click;
    // the command line's transcript is the same on every run. The front end has the user's turn too,
    // before the commands sent meanwhile are taken, and what a delivery throws is thrown in the session
    // where it told it, as if the session had called the front end itself: a front end can end a run where
    // it stands. Set before anything is sent.
    void setLockstep(bool lockstep) { m_lockstep = lockstep; }
    // Gives a run up at its next instrument wait (as abandon() does), lets the session's thread finish what
    // it does without asking anyone, and ends it; the session and its instrument connection go with the host.
    ~SessionHost();
    SessionHost(const SessionHost&) = delete;
    SessionHost& operator=(const SessionHost&) = delete;

    // From the front end's thread: `command` runs on the session's thread after those sent before it. Sent
    // from the session's own thread, it runs at the next user's turn, or once the command running ends.
    void send(Command command);
    // Stop, at once, and says so: the scan ends after its current point; the log button follows. From the
    // front end's thread, or from the session's own (a wait inside a driver), where it is said in order
    // with what the session tells.
    void stop();
    // Stop at once, without waiting for the point in progress: the run's next instrument wait gives it up,
    // and the session keeps what it measured as abandoned for `reason` ("abandoned ..."). From the front
    // end's thread, while a run is on.
    void abandon(std::string reason);
    // Runs on the calling thread (the front end's) what the session delivered so far.
    void deliver() { m_deliveries.drain(); }
    // Delivers on the calling thread until the session has done every command sent and asks nothing. Does
    // nothing inside a delivery, or on the session's thread, where waiting would wait for itself.
    void settle();
    // Whether the session's thread is doing or has a command to do.
    bool busy() const;

    // What the session showed at the delivery running now, or last run; on the front end's thread.
    const SessionSnapshot& shown() const { return m_shown; }
    // For the session's thread: runs `question` on the front end's thread and returns once it has run,
    // or at once while the host is closing; what `question` throws is thrown here. On any other thread it
    // runs `question` there and then.
    void askFrontEnd(const std::function<void()>& question);
    // A path chooser asked on the front end's thread.
    PathChooser chooserOnFrontEnd(PathChooser choose);

    // The session itself, for a test that sets a scene or looks at it while the session is idle; front
    // ends send commands. showForSetUp() then takes what the session shows now as shown.
    MeasurementSession& sessionForSetUp() { return *m_session; }
    void showForSetUp() { m_shown = snapshotOf(*m_session); }

private:
    class Relay;
    struct Delivering;
    void work();
    // Runs the commands sent so far; on the session's thread, between commands or at the user's turn.
    void takeCommands();
    // On the session's thread: throws RunAbandoned once abandon() was asked.
    void throwIfAbandoned();
    // Posts `call` to the front end's events, after the snapshot of the session now.
    void post(std::function<void(SessionEvents&)> call);

    std::unique_ptr<Relay> m_relay;
    SessionEvents& m_events;
    FrontEndQueue m_deliveries;
    SessionSnapshot m_shown; // one object throughout: a chart keeps a reference to its chart
    int m_delivering = 0;    // deliveries running now, on the front end's thread
    std::atomic<bool> m_lockstep{false};
    std::atomic<bool> m_abandoning{false};
    std::string m_abandonReason; // under m_mutex
    std::unique_ptr<MeasurementSession> m_session;
    OneShotTimer* m_frontTimer = nullptr;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Command> m_commands;
    bool m_working = false;
    bool m_closing = false;
    std::thread m_thread;
};
