// SPDX-License-Identifier: MIT
// A GPIB bus with simulated instruments at their addresses.
#include "SimulatedBench.h"

#include <algorithm>
#include <cstring>

namespace {

// The address in "GPIB0::<address>::INSTR", or -1 for any other resource name.
int gpibAddressOf(const char* resourceName) {
    // Null gives -1, the same as a malformed name, so viOpen answers VI_ERROR_INV_RSRC_NAME.
    if (resourceName == nullptr)
        return -1;
    const std::string name(resourceName);
    // Only board 0 is served, so "GPIB1::5::INSTR" and "GPIB0::5" give -1. The length test also
    // rejects "GPIB0::::INSTR", which has no digits.
    const std::string prefix = "GPIB0::", suffix = "::INSTR";
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return -1;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // Only one or two plain decimal digits are accepted: "GPIB0::17::INSTR" gives 17, while "+5"
    // or "123" give -1. With at most two digits, stoi cannot throw.
    if (digits.size() > 2 || digits.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stoi(digits);
}

} // namespace

SimulatedBench::SimulatedBench() = default;

SimulatedInstrument& SimulatedBench::place(int address, SimulatedModel model, const EyeParameters& eye,
                                           uint64_t seed) {
    const std::lock_guard<std::mutex> hold(m_lock);
    // operator[] creates the slot if the address is new. Placing at a taken address destroys the
    // instrument already there. All instruments share m_clock, so a timeout on one session
    // advances virtual time for every instrument.
    auto& slot = m_instruments[address];
    slot = std::make_unique<SimulatedInstrument>(model, eye, m_clock, seed);
    return *slot;
}

SimulatedInstrument& SimulatedBench::place(int address, const ModelDescription& description,
                                           const EyeParameters& eye, uint64_t seed) {
    const std::lock_guard<std::mutex> hold(m_lock);
    auto& slot = m_instruments[address];
    slot = std::make_unique<SimulatedInstrument>(description, eye, m_clock, seed);
    return *slot;
}

SimulatedInstrument* SimulatedBench::instrumentAt(int address) {
    const std::lock_guard<std::mutex> hold(m_lock);
    return findInstrument(address);
}

// findInstrument takes no lock and expects its caller to hold m_lock, as instrumentAt and the vi
// calls here do.
SimulatedInstrument* SimulatedBench::findInstrument(int address) {
    const auto it = m_instruments.find(address);
    return it == m_instruments.end() ? nullptr : it->second.get();
}

std::vector<int> SimulatedBench::addresses() const {
    const std::lock_guard<std::mutex> hold(m_lock);
    std::vector<int> found;
    for (const auto& entry : m_instruments)
        found.push_back(entry.first);
    return found;
}

int SimulatedBench::openSessions() const {
    const std::lock_guard<std::mutex> hold(m_lock);
    return static_cast<int>(m_sessions.size());
}

ViStatus SimulatedBench::viOpenDefaultRM(ViSession* resourceManager) {
    const std::lock_guard<std::mutex> hold(m_lock);
    *resourceManager = m_nextSession++;
    // A session with address 0 is a resource manager. viOpen accepts only such sessions, while
    // write, read and clear refuse them.
    m_sessions[*resourceManager] = Session{};
    return VI_SUCCESS;
}

ViStatus SimulatedBench::viOpen(ViSession resourceManager, const char* resourceName, ViAccessMode, ViUInt32,
                                ViSession* session) {
    const std::lock_guard<std::mutex> hold(m_lock);
    const auto rm = m_sessions.find(resourceManager);
    if (rm == m_sessions.end() || rm->second.address != 0)
        return VI_ERROR_INV_OBJECT;
    const int address = gpibAddressOf(resourceName);
    if (address < 0)
        return VI_ERROR_INV_RSRC_NAME;
    if (findInstrument(address) == nullptr)
        return VI_ERROR_RSRC_NFOUND;
    *session = m_nextSession++;
    // Each instrument session starts with a 2000 ms timeout and no pending reply.
    m_sessions[*session] = Session{address, 2000, {}};
    return VI_SUCCESS;
}

ViStatus SimulatedBench::viSetAttribute(ViObject object, ViAttr attribute, ViAttrState value) {
    const std::lock_guard<std::mutex> hold(m_lock);
    const auto it = m_sessions.find(object);
    if (it == m_sessions.end())
        return VI_ERROR_INV_OBJECT;
    if (attribute != VI_ATTR_TMO_VALUE)
        return VI_ERROR_NSUP_ATTR;
    // The timeout is the only attribute kept. It sets how much virtual time a failed write or an
    // empty read costs.
    it->second.timeoutMs = static_cast<ViUInt32>(value);
    return VI_SUCCESS;
}

ViStatus SimulatedBench::viWrite(ViSession session, const ViByte* buffer, ViUInt32 count, ViUInt32* written) {
    const std::lock_guard<std::mutex> hold(m_lock);
    *written = 0;
    const auto it = m_sessions.find(session);
    if (it == m_sessions.end() || it->second.address == 0)
        return VI_ERROR_INV_OBJECT;
    SimulatedInstrument& instrument = *findInstrument(it->second.address);
    // A silent instrument takes no command: its handshake never comes, as a hung one's does not.
    if (instrument.activeFaults().writeFails || instrument.silent()) {
        // The failed write costs the full timeout in virtual time: with the default 2000 ms, the
        // shared clock moves 2 s.
        m_clock.advance(it->second.timeoutMs / 1000.0);
        return VI_ERROR_TMO;
    }
    // The buffer need not be terminated: exactly count bytes form the command, line terminators
    // included.
    const std::string command(reinterpret_cast<const char*>(buffer), count);
    *written = count;
    // A new command discards an unread reply, as a message-based instrument does.
    it->second.output.clear();
    // A command with no reply, such as a setting, leaves the output empty, so a viRead after it
    // times out.
    if (std::optional<std::string> reply = instrument.handle(command))
        it->second.output = *reply;
    return VI_SUCCESS;
}

ViStatus SimulatedBench::viRead(ViSession session, ViByte* buffer, ViUInt32 count, ViUInt32* read) {
    const std::lock_guard<std::mutex> hold(m_lock);
    *read = 0;
    const auto it = m_sessions.find(session);
    if (it == m_sessions.end() || it->second.address == 0)
        return VI_ERROR_INV_OBJECT;
    std::string& output = it->second.output;
    if (output.empty()) {
        // An empty read also costs the session's timeout on the shared clock.
        m_clock.advance(it->second.timeoutMs / 1000.0);
        return VI_ERROR_TMO;
    }
    // A reply longer than count is handed out in pieces. With 10 bytes pending and count 4, three
    // reads return 4, 4 and 2 bytes: the first two with VI_SUCCESS_MAX_CNT and the last with
    // VI_SUCCESS.
    const size_t n = std::min<size_t>(count, output.size());
    std::memcpy(buffer, output.data(), n);
    *read = static_cast<ViUInt32>(n);
    output.erase(0, n);
    return output.empty() ? VI_SUCCESS : VI_SUCCESS_MAX_CNT;
}

ViStatus SimulatedBench::viClose(ViObject object) {
    const std::lock_guard<std::mutex> hold(m_lock);
    // Closing a resource manager session does not close the instrument sessions opened through it.
    return m_sessions.erase(object) == 1 ? VI_SUCCESS : VI_ERROR_INV_OBJECT;
}

ViStatus SimulatedBench::viClear(ViSession session) {
    const std::lock_guard<std::mutex> hold(m_lock);
    const auto it = m_sessions.find(session);
    if (it == m_sessions.end() || it->second.address == 0)
        return VI_ERROR_INV_OBJECT;
    it->second.output.clear();
    // A device clear drops the session's unread reply and also resets the instrument itself
    // through deviceClear.
    findInstrument(it->second.address)->deviceClear();
    return VI_SUCCESS;
}
