// SPDX-License-Identifier: MIT
// VISA calls routed to the GPIB library or to a transport of Quindle's own.
#include "ResourceVisa.h"

#include "BusTurns.h"
#include "SocketTransport.h"
#include "UsbtmcTransport.h"
#include "Vxi11Transport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A link whose new connection could not be made: every message fails with the reason.
class LostTransport : public MessageTransport {
public:
    // Stands in for a link's transport after viClear could not reconnect. Each later write or read
    // on that session then throws the reconnect's reason, which viWrite and viRead report as
    // VI_ERROR_CONN_LOST, rather than reaching an empty transport.
    explicit LostTransport(std::string why) : m_why(std::move(why)) {}
    void send(const std::string&, int) override { throw TransportError(m_why); }
    std::string receive(int) override { throw TransportError(m_why); }

private:
    std::string m_why;
};

} // namespace

// Chooses a transport by the parsed resource's kind. A USBTMC resource without a device path is
// first found by vendor, product and serial. GPIB leaves the switch and throws, because
// ResourceVisa hands GPIB resources to the VISA library and never passes them to the opener.
std::unique_ptr<MessageTransport> openTransport(const InstrumentResource& r, int timeoutMs) {
    switch (r.kind) {
    case InstrumentResource::Kind::Socket:
        return std::make_unique<SocketTransport>(r.host, r.port, timeoutMs);
    case InstrumentResource::Kind::Vxi11:
        return std::make_unique<Vxi11Transport>(r.host, r.linkName, timeoutMs);
    case InstrumentResource::Kind::Usbtmc:
        return openUsbtmc(r.devicePath.empty() ? findUsbtmcDevice(r.vendorId, r.productId, r.serial)
                                               : r.devicePath);
    case InstrumentResource::Kind::Gpib:
        break;
    }
    throw TransportError("GPIB resources go through a VISA library");
}

// A time scale of zero or below would make scaled() divide by zero or flip the sign of every
// time-out, so it falls back to 1.
ResourceVisa::ResourceVisa(VisaLibrary& gpib, TransportOpener opener, double timeScale, BusTurns* turns)
    : m_gpib(gpib), m_opener(std::move(opener)), m_timeScale(timeScale > 0 ? timeScale : 1), m_turns(turns) {}

ResourceVisa::~ResourceVisa() = default;

// Divides by the scale and rounds, with a floor of 1 ms. With scale 10, 5000 ms becomes 500 ms,
// while 4 ms becomes 0.4, rounds to 0 and is raised to 1, so a transport is never given a zero
// wait.
int ResourceVisa::scaled(int timeoutMs) const {
    return std::max(1, static_cast<int>(std::lround(timeoutMs / m_timeScale)));
}

// A session with no recorded turn gets an empty lock that owns nothing, so callers hold the result
// the same way in both cases. Otherwise this blocks until the bus's mutex is free.
std::unique_lock<std::mutex> ResourceVisa::takeTurn(ViSession session) {
    const auto turn = m_turnOf.find(session);
    return turn == m_turnOf.end() ? std::unique_lock<std::mutex>()
                                  : std::unique_lock<std::mutex>(*turn->second);
}

// Stores the reason for failureText() and passes the status through, so a caller can set both and
// return in one expression.
ViStatus ResourceVisa::failed(ViStatus status, const std::string& why) {
    m_failure = why;
    return status;
}

// The manager handle is handed out even when the GPIB library fails, with gpibOpen false. The
// library's status is still returned, so a negative status here does not make the handle useless
// for LAN or USB resources.
ViStatus ResourceVisa::viOpenDefaultRM(ViSession* resourceManager) {
    m_failure.clear();
    Manager manager;
    const ViStatus status = m_gpib.viOpenDefaultRM(&manager.gpib);
    manager.gpibOpen = status >= 0;
    *resourceManager = m_nextManager++;
    m_managers.emplace(*resourceManager, manager);
    return status;
}

ViStatus ResourceVisa::viOpen(ViSession resourceManager, const char* resourceName, ViAccessMode mode,
                              ViUInt32 openTimeoutMs, ViSession* session) {
    m_failure.clear();
    // Only handles from this class's own viOpenDefaultRM are accepted here; a manager number from
    // the GPIB library itself is not.
    const auto manager = m_managers.find(resourceManager);
    if (manager == m_managers.end())
        return VI_ERROR_INV_OBJECT;
    InstrumentResource resource;
    try {
        resource = parseInstrumentResource(resourceName);
    } catch (const std::invalid_argument& e) {
        return failed(VI_ERROR_INV_RSRC_NAME, e.what());
    }
    // GPIB opens through the library's manager handle stored at viOpenDefaultRM. The session
    // number comes from the library, and later calls tell it apart only because it is absent from
    // m_links.
    if (resource.kind == InstrumentResource::Kind::Gpib) {
        if (!manager->second.gpibOpen)
            return failed(VI_ERROR_SYSTEM_ERROR, m_gpib.unavailableReason());
        const ViStatus status =
            m_gpib.viOpen(manager->second.gpib, resourceName, mode, openTimeoutMs, session);
        // A turn is recorded only when the library opened the session and BusTurns has a bus for
        // this resource string.
        if (status >= 0 && m_turns != nullptr)
            if (std::mutex* turn = m_turns->turnFor(resourceName))
                m_turnOf[*session] = turn;
        return status;
    }
    // A new link starts with Link's default 5000 ms time-out, and that value, scaled, also bounds
    // the connect.
    Link link;
    link.manager = resourceManager;
    link.resource = resource;
    try {
        link.transport = m_opener(resource, scaled(link.timeoutMs));
    } catch (const TransportError& e) {
        // Any opener failure, such as a refused connection or a missing USB device, is reported as
        // resource not found.
        return failed(VI_ERROR_RSRC_NFOUND, e.what());
    }
    *session = m_nextLink++;
    m_links.emplace(*session, std::move(link));
    if (m_turns != nullptr)
        if (std::mutex* turn = m_turns->turnFor(resourceName))
            m_turnOf[*session] = turn;
    // Set only after the link is in m_links, so another thread reading transportOpen() sees true
    // only once a link exists.
    m_transportOpen = true;
    return VI_SUCCESS;
}

ViStatus ResourceVisa::viSetAttribute(ViObject object, ViAttr attribute, ViAttrState value) {
    // Objects that are not links, such as GPIB sessions, go to the library unchanged.
    const auto found = m_links.find(object);
    if (found == m_links.end())
        return m_gpib.viSetAttribute(object, attribute, value);
    if (attribute != VI_ATTR_TMO_VALUE)
        return VI_ERROR_NSUP_ATTR;
    // Clamped to 2^30 ms so the conversion to int cannot overflow: a value of 0xFFFFFFFF becomes
    // 1073741824 ms.
    found->second.timeoutMs = static_cast<int>(std::min<ViAttrState>(value, 1u << 30));
    return VI_SUCCESS;
}

ViStatus ResourceVisa::viWrite(ViSession session, const ViByte* buffer, ViUInt32 count, ViUInt32* written) {
    // The turn is taken before the lookup and held through the whole send, so another session on
    // the same bus waits until this write is done.
    const std::unique_lock<std::mutex> turn = takeTurn(session);
    const auto found = m_links.find(session);
    if (found == m_links.end())
        return m_gpib.viWrite(session, buffer, count, written);
    m_failure.clear();
    try {
        // The buffer goes out as one message. Because send() either finishes or throws, success
        // reports all count bytes as written.
        found->second.transport->send(std::string(reinterpret_cast<const char*>(buffer), count),
                                      scaled(found->second.timeoutMs));
    } catch (const TransportTimeout& e) {
        // A time-out maps to VI_ERROR_TMO; any other transport failure becomes VI_ERROR_CONN_LOST.
        return failed(VI_ERROR_TMO, e.what());
    } catch (const TransportError& e) {
        return failed(VI_ERROR_CONN_LOST, e.what());
    }
    *written = count;
    return VI_SUCCESS;
}

ViStatus ResourceVisa::viRead(ViSession session, ViByte* buffer, ViUInt32 count, ViUInt32* read) {
    const std::unique_lock<std::mutex> turn = takeTurn(session);
    const auto found = m_links.find(session);
    if (found == m_links.end())
        return m_gpib.viRead(session, buffer, count, read);
    m_failure.clear();
    std::string reply;
    try {
        // A line feed is appended to the received message, so the bytes match a VISA read of a
        // line-terminated reply.
        reply = found->second.transport->receive(scaled(found->second.timeoutMs)) + "\n";
    } catch (const TransportTimeout& e) {
        return failed(VI_ERROR_TMO, e.what());
    } catch (const TransportError& e) {
        return failed(VI_ERROR_CONN_LOST, e.what());
    }
    // As a VISA read: the reply with its line feed, or as much as fits and no END.
    *read = static_cast<ViUInt32>(std::min<size_t>(reply.size(), count));
    std::memcpy(buffer, reply.data(), *read);
    // An 11-byte reply (10 bytes plus the line feed) read with count 8 copies 8 bytes and returns
    // VI_SUCCESS_MAX_CNT. The other 3 bytes are local to this call and do not reach a later read.
    return reply.size() <= count ? VI_SUCCESS : VI_SUCCESS_MAX_CNT;
}

ViStatus ResourceVisa::viClose(ViObject object) {
    // Any turn entry for the object goes first, whatever the object turns out to be, so a closed
    // session keeps no bus mutex pointer.
    m_turnOf.erase(object);
    if (const auto manager = m_managers.find(object); manager != m_managers.end()) {
        // The links opened through it go with it.
        for (const auto& [session, link] : m_links)
            if (link.manager == object)
                m_turnOf.erase(session);
        std::erase_if(m_links, [object](const auto& link) { return link.second.manager == object; });
        // Recomputed rather than cleared, since links opened through other managers may remain.
        m_transportOpen = !m_links.empty();
        // Copied out before erase, because erase destroys the element the iterator refers to.
        const Manager closing = manager->second;
        m_managers.erase(manager);
        return closing.gpibOpen ? m_gpib.viClose(closing.gpib) : VI_SUCCESS;
    }
    // map::erase returns how many entries it removed, so a count above zero means the object was
    // one of this class's links.
    if (m_links.erase(object) > 0) {
        m_transportOpen = !m_links.empty();
        return VI_SUCCESS;
    }
    // Anything that is neither a manager nor a link here is passed to the GPIB library.
    return m_gpib.viClose(object);
}

ViStatus ResourceVisa::viClear(ViSession session) {
    const auto found = m_links.find(session);
    if (found == m_links.end())
        return m_gpib.viClear(session);
    m_failure.clear();
    Link& link = found->second;
    // True means the transport reset itself in place. False means it cannot, so the connection is
    // made anew below.
    if (link.transport->clear())
        return VI_SUCCESS;
    try {
        // The old connection goes first: an instrument may take one connection at a time.
        link.transport.reset();
        // Reconnects with the link's current time-out, scaled, and the resource parsed at viOpen.
        link.transport = m_opener(link.resource, scaled(link.timeoutMs));
    } catch (const TransportError& e) {
        // The link stays, without a connection, until it is closed or cleared again.
        link.transport = std::make_unique<LostTransport>(e.what());
        return failed(VI_ERROR_CONN_LOST, e.what());
    }
    return VI_SUCCESS;
}

// Only the GPIB library can be unavailable; LAN and USB resources need no library.
std::string ResourceVisa::unavailableReason() const {
    return m_gpib.unavailableReason();
}
