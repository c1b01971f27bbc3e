// SPDX-License-Identifier: MIT
// A measurement session on a thread of its own.
#include "SessionHost.h"

#include <exception>

// Stands in for the front end on the session's thread: what the session tells is posted, what it asks
// is asked on the front end's thread, and the user's turn takes the commands sent meanwhile.
class SessionHost::Relay : public SessionEvents,
                           public SetupSource,
                           public Messenger,
                           public OneShotTimer,
                           public Sleeper {
public:
    Relay(SessionHost& host, SetupSource& setup, Messenger& messenger, Sleeper* sleeper)
        : m_host(host), m_setup(setup), m_messenger(messenger), m_sleeper(sleeper) {}

    void setBusy(bool busy) override {
        m_host.post([=](SessionEvents& e) { e.setBusy(busy); });
    }
    void setProgress(int percent) override {
        m_host.post([=](SessionEvents& e) { e.setProgress(percent); });
    }
    void setStatusText(const std::string& text) override {
        m_lastStatus = text;
        m_host.post([=](SessionEvents& e) { e.setStatusText(text); });
    }
    // What the session said last; on its thread.
    const std::string& lastStatus() const { return m_lastStatus; }
    void repaint() override {
        m_host.post([](SessionEvents& e) { e.repaint(); });
    }
    void userTurn() override {
        if (m_host.m_lockstep)
            m_host.post([](SessionEvents& e) { e.userTurn(); });
        m_host.takeCommands();
    }
    void showInitialValues() override {
        m_host.post([](SessionEvents& e) { e.showInitialValues(); });
    }
    void figuresReset() override {
        m_host.post([](SessionEvents& e) { e.figuresReset(); });
    }
    void updateSetup() override {
        m_host.post([](SessionEvents& e) { e.updateSetup(); });
    }
    void updateMeasurementValues() override {
        m_host.post([](SessionEvents& e) { e.updateMeasurementValues(); });
    }
    void extrapolationLimitChanged() override {
        m_host.post([](SessionEvents& e) { e.extrapolationLimitChanged(); });
    }
    void measStarting() override {
        m_host.post([](SessionEvents& e) { e.measStarting(); });
    }
    void dataReady() override {
        m_host.post([](SessionEvents& e) { e.dataReady(); });
    }
    void preparing(double seconds, std::optional<double> scanSeconds) override {
        m_host.post([=](SessionEvents& e) { e.preparing(seconds, scanSeconds); });
    }
    void runActivity(const std::string& text) override {
        m_host.post([=](SessionEvents& e) { e.runActivity(text); });
    }
    void runNote(const std::string& text) override {
        m_host.post([=](SessionEvents& e) { e.runNote(text); });
    }
    void measurementsStopped(const std::string& text) override {
        m_host.post([=](SessionEvents& e) { e.measurementsStopped(text); });
    }
    void calculationsDone() override {
        m_host.post([](SessionEvents& e) { e.calculationsDone(); });
    }
    void readingTaken(const ScanReading& reading) override {
        m_host.post([=](SessionEvents& e) { e.readingTaken(reading); });
    }
    void timeLeftEstimated(std::optional<double> seconds, bool beforeFirstPoint) override {
        m_host.post([=](SessionEvents& e) { e.timeLeftEstimated(seconds, beforeFirstPoint); });
    }
    void connectionChanged() override {
        m_host.post([](SessionEvents& e) { e.connectionChanged(); });
    }
    void runStateChanged() override {
        m_host.post([](SessionEvents& e) { e.runStateChanged(); });
    }
    void pointsShortOfFit(const std::string& why) override {
        m_host.post([=](SessionEvents& e) { e.pointsShortOfFit(why); });
    }
    void runNeverStarted() override {
        m_host.post([](SessionEvents& e) { e.runNeverStarted(); });
    }
    void chartRedrawn() override {
        m_host.post([](SessionEvents& e) { e.chartRedrawn(); });
    }
    void chartZoomReset() override {
        m_host.post([](SessionEvents& e) { e.chartZoomReset(); });
    }

    RunSetup runSetup() override {
        RunSetup setup;
        m_host.askFrontEnd([&] { setup = m_setup.runSetup(); });
        return setup;
    }
    void showMessage(const std::string& text, const std::string& title, Severity severity) override {
        m_host.askFrontEnd([&] { m_messenger.showMessage(text, title, severity); });
    }

    // The run's arming waits on the front end's timer; its tick is a command.
    void start(int ms, std::function<void()> tick) override {
        SessionHost& host = m_host;
        m_host.m_deliveries.post([&host, ms, tick = std::move(tick)] {
            host.m_frontTimer->start(ms,
                                     [&host, tick] { host.send([tick](MeasurementSession&) { tick(); }); });
        });
    }
    void stop() override {
        SessionHost& host = m_host;
        m_host.m_deliveries.post([&host] { host.m_frontTimer->stop(); });
    }

    // The instrument's waits, each of which may give an abandoned run up.
    void sleepMs(int milliseconds) override {
        m_host.throwIfAbandoned();
        m_sleeper->sleepMs(milliseconds);
        m_host.throwIfAbandoned();
    }

private:
    SessionHost& m_host;
    SetupSource& m_setup;
    Messenger& m_messenger;
    Sleeper* m_sleeper;
    std::string m_lastStatus;
};

// A delivery running on the front end's thread, with what the session showed when it was posted.
struct SessionHost::Delivering {
    SessionHost& host;
    Delivering(SessionHost& h, const SessionSnapshot* snapshot) : host(h) {
        if (snapshot != nullptr)
            host.m_shown = *snapshot;
        ++host.m_delivering;
    }
    ~Delivering() { --host.m_delivering; }
    Delivering(const Delivering&) = delete;
    Delivering& operator=(const Delivering&) = delete;
};

namespace {

// The host whose session's thread this is, if any.
thread_local const SessionHost* t_sessionOfThisThread = nullptr;

// The services of a hosted session: its messenger, waits and run timer are the relay's.
template <typename Relay> SessionServices relayed(const SessionServices& services, Relay& relay) {
    SessionServices hosted{services.kelvane, relay, std::nullopt};
    if (services.instruments) {
        const InstrumentServices& i = *services.instruments;
        hosted.instruments.emplace(InstrumentServices{i.visa, relay, i.stopwatch, relay});
    }
    return hosted;
}

} // namespace

SessionHost::SessionHost(SessionServices services, SessionEvents& events, SetupSource& setup,
                         SessionOptions options, std::function<void()> wake)
    : m_relay(std::make_unique<Relay>(*this, setup, services.messenger,
                                      services.instruments ? &services.instruments->sleeper : nullptr)),
      m_events(events), m_deliveries(std::move(wake)),
      m_frontTimer(services.instruments ? &services.instruments->runTimer : nullptr) {
    m_session =
        std::make_unique<MeasurementSession>(relayed(services, *m_relay), *m_relay, *m_relay, options);
    m_shown = snapshotOf(*m_session);
    m_thread = std::thread([this] { work(); });
}

SessionHost::~SessionHost() {
    {
        const std::lock_guard lock(m_mutex);
        m_closing = true;
        m_commands.clear();
        m_abandonReason = "abandoned as the program ended";
    }
    m_abandoning = true;
    m_session->requestStop();
    if (m_frontTimer != nullptr)
        m_frontTimer->stop();
    m_changed.notify_all();
    m_thread.join();
    m_session.reset();
}

void SessionHost::send(Command command) {
    {
        const std::lock_guard lock(m_mutex);
        if (m_closing)
            return;
        m_commands.push_back(std::move(command));
    }
    m_changed.notify_all();
    if (m_lockstep)
        settle();
}

void SessionHost::stop() {
    m_session->requestStop();
    // Said at once; the scan's own status follows it.
    if (t_sessionOfThisThread == this)
        post([](SessionEvents& e) { e.setStatusText(RunControl::kStoppingText); });
    else
        m_events.setStatusText(RunControl::kStoppingText);
    send([this](MeasurementSession& s) {
        if (s.runActive()) {
            s.stopClicked();
            return;
        }
        // The run ended before the Stop reached it: what it said last stands, not "stopping".
        post([status = m_relay->lastStatus()](SessionEvents& e) { e.setStatusText(status); });
    });
}

void SessionHost::abandon(std::string reason) {
    {
        const std::lock_guard lock(m_mutex);
        m_abandonReason = std::move(reason);
    }
    m_abandoning = true;
    stop();
}

void SessionHost::throwIfAbandoned() {
    if (!m_abandoning)
        return;
    const std::lock_guard lock(m_mutex);
    throw RunAbandoned{m_abandonReason};
}

bool SessionHost::busy() const {
    const std::lock_guard lock(m_mutex);
    return m_working || !m_commands.empty();
}

void SessionHost::settle() {
    if (m_delivering > 0 || t_sessionOfThisThread == this)
        return;
    for (;;) {
        deliver();
        if (!busy()) {
            // Everything told before the session went idle is posted: deliver it, unless it sent more.
            deliver();
            if (!busy())
                return;
            continue;
        }
        // The session posts once more as it goes idle, so this wait always ends.
        m_deliveries.waitForPost();
    }
}

void SessionHost::post(std::function<void(SessionEvents&)> call) {
    if (m_lockstep && t_sessionOfThisThread == this) {
        askFrontEnd([&] { call(m_events); });
        return;
    }
    // While the session is being made, what it tells goes with the snapshot before it.
    auto snapshot = m_session ? std::make_shared<const SessionSnapshot>(snapshotOf(*m_session)) : nullptr;
    m_deliveries.post([this, snapshot = std::move(snapshot), call = std::move(call)] {
        const Delivering delivering(*this, snapshot.get());
        call(m_events);
    });
}

void SessionHost::askFrontEnd(const std::function<void()>& question) {
    if (t_sessionOfThisThread != this) {
        question(); // asked from the front end's own thread (a scene a test sets): nothing to wait for
        return;
    }
    bool answered = false;
    std::exception_ptr thrown;
    {
        const std::lock_guard lock(m_mutex);
        if (m_closing)
            return;
    }
    auto snapshot = std::make_shared<const SessionSnapshot>(snapshotOf(*m_session));
    m_deliveries.post([this, &question, &answered, &thrown, snapshot = std::move(snapshot)] {
        {
            const Delivering delivering(*this, snapshot.get());
            try {
                question();
            } catch (...) {
                thrown = std::current_exception();
            }
        }
        {
            const std::lock_guard lock(m_mutex);
            answered = true;
        }
        m_changed.notify_all();
    });
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return answered || m_closing; });
    if (answered && thrown)
        std::rethrow_exception(thrown);
}

PathChooser SessionHost::chooserOnFrontEnd(PathChooser choose) {
    return [this, choose = std::move(choose)] {
        std::optional<std::string> path;
        askFrontEnd([&] { path = choose(); });
        return path;
    };
}

void SessionHost::takeCommands() {
    for (;;) {
        Command next;
        {
            const std::lock_guard lock(m_mutex);
            if (m_closing || m_commands.empty())
                return;
            next = std::move(m_commands.front());
            m_commands.pop_front();
        }
        // An abandonment asked as a run ended by itself is not meant for what follows.
        if (!m_session->runActive())
            m_abandoning = false;
        try {
            next(*m_session);
        } catch (...) {
            // Thrown where the front end would have seen it, had it called the session itself.
            m_deliveries.post([e = std::current_exception()] { std::rethrow_exception(e); });
        }
    }
}

void SessionHost::work() {
    t_sessionOfThisThread = this;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_closing || !m_commands.empty(); });
        if (m_closing)
            return;
        m_working = true;
        lock.unlock();
        takeCommands();
        lock.lock();
        m_working = false;
        // Wakes a front end that waits for the session to settle.
        m_deliveries.post({});
    }
}
