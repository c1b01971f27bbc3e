// SPDX-License-Identifier: MIT
// The VXI-11 core channel over a VISA library, and the portmapper entry that leads clients to it.
//
// How a client finds the server: liblxi's VXI-11 connect calls clnt_create(host, DEVICE_CORE, 1, "tcp"),
// which asks the portmapper on the host's port 111 where the program listens; nothing lets the caller
// name the port. A machine has one port 111, and a portmapper keeps one port per program, so a server
// holds a machine-wide lease on the portmapper for as long as it serves: an exclusive flock() on
// kLeaseFile, which the kernel drops when its process ends, crashed or not. Holding the lease,
//  - when 127.0.0.1:111 is free, the server answers the portmapper's GETPORT (version 2) and rpcbind's
//    GETADDR (versions 3 and 4) there itself: nothing to install, start or leave running;
//  - when a system rpcbind owns port 111, the server registers with it (clearing first what a crashed
//    run may have left) and unregisters when it stops.
// Test processes running side by side (ctest -j2) queue for the lease instead of overwriting each
// other's entry; each holds it for the milliseconds of one test.
#include "Vxi11BenchServer.h"

#include "vxi11core.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <rpc/pmap_clnt.h>
#include <rpc/pmap_prot.h>
#include <rpc/rpcb_prot.h>
#include <rpc/svc_auth.h>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// rpcgen's dispatch of the core channel (vxi11core_svc.c); it calls the *_1_svc functions below.
extern "C" void device_core_1(struct svc_req* request, SVCXPRT* transport);

namespace {

constexpr const char* kLeaseFile = "/tmp/quindle-vxi11-portmap.lock";
constexpr uint16_t kPortmapperPort = 111;
constexpr int kInst0Address = 17;       // the instrument "inst0" names
constexpr u_long kMaxRecvSize = 65536;  // the most one device_write takes
constexpr u_long kMaxReadSize = 65536;  // the most one device_read returns
constexpr size_t kClientCredSize = 400; // room for a decoded credential, as libtirpc's own loop has

// The core channel's error codes and the reasons a read ends.
constexpr Device_ErrorCode kNoError = 0, kDeviceNotAccessible = 3, kInvalidLink = 4, kNotSupported = 8,
                           kIoTimeout = 15, kIoError = 17;
constexpr long kReasonRequestCount = 1, kReasonEnd = 4;

// One server per process at a time: the lease file's lock would otherwise wait for itself.
std::mutex gLeaseMutex;
bool gLeased = false;

// xdr_void takes no arguments in libtirpc's headers; xdrproc_t is how the library calls it anyway.
xdrproc_t xdrVoid() {
    return reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(xdr_void));
}

std::string systemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// A listening TCP socket on 127.0.0.1:port (0 for an ephemeral port); -1 with errno set on failure.
int listenOnLoopback(uint16_t port, bool reuseAddress) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    if (reuseAddress)
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// The GPIB address a link name stands for: "gpib0,N" is N (0..30), "inst0" is 17; -1 for other names.
int gpibAddressOf(const char* linkName) {
    const std::string name = linkName == nullptr ? "" : linkName;
    if (name == "inst0")
        return kInst0Address;
    const std::string prefix = "gpib0,";
    const std::string digits = name.starts_with(prefix) ? name.substr(prefix.size()) : "";
    if (digits.empty() || digits.size() > 2 || digits.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    const int address = std::stoi(digits);
    return address <= 30 ? address : -1;
}

Device_ErrorCode errorOf(ViStatus status) {
    if (status >= VI_SUCCESS)
        return kNoError;
    return status == VI_ERROR_TMO ? kIoTimeout : kIoError;
}

class Gateway {
public:
    explicit Gateway(VisaLibrary& visa) : m_visa(visa) {}

    void start();
    void stop();
    int port() const { return m_corePort; }

    void createLink(const Create_LinkParms& parms, Create_LinkResp& resp, SVCXPRT* channel);
    void deviceWrite(const Device_WriteParms& parms, Device_WriteResp& resp);
    void deviceRead(const Device_ReadParms& parms, Device_ReadResp& resp);
    Device_ErrorCode destroyLink(Device_Link lid);

private:
    struct Link {
        ViSession session;
        SVCXPRT* channel; // the connection that made it; the link ends with it
    };
    struct Channel {
        SVCXPRT* transport;
        bool portmapper;
    };

    void takeLease();
    void announcePort();
    void release();
    void serve();
    void accept(int listenFd, bool portmapper);
    void receive(const Channel& channel);
    void answerPortmapper(svc_req& request, SVCXPRT* transport);
    void closeChannel(SVCXPRT* transport);

    VisaLibrary& m_visa;
    bool m_leased = false, m_haveResourceManager = false, m_registered = false;
    ViSession m_resourceManager = 0;
    int m_leaseFd = -1, m_coreFd = -1, m_portmapperFd = -1, m_wakeRead = -1, m_wakeWrite = -1;
    int m_corePort = 0;
    std::thread m_thread;
    std::vector<Channel> m_channels;
    std::map<Device_Link, Link> m_links;
    Device_Link m_nextLink = 1;
};

// The gateway whose thread is handling a call; the rpcgen functions below have no other way to it.
thread_local Gateway* tServing = nullptr;

void Gateway::start() {
    {
        std::lock_guard lock(gLeaseMutex);
        if (gLeased)
            throw std::logic_error("another Vxi11BenchServer of this process still serves");
        gLeased = m_leased = true;
    }
    try {
        takeLease();
        m_coreFd = listenOnLoopback(0, false);
        if (m_coreFd < 0)
            throw std::runtime_error(systemError("cannot listen on 127.0.0.1"));
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        getsockname(m_coreFd, reinterpret_cast<sockaddr*>(&bound), &length);
        m_corePort = ntohs(bound.sin_port);
        announcePort();
        if (m_visa.viOpenDefaultRM(&m_resourceManager) < VI_SUCCESS)
            throw std::runtime_error("the VISA library opens no resource manager");
        m_haveResourceManager = true;
        int wake[2];
        if (pipe2(wake, O_CLOEXEC) != 0)
            throw std::runtime_error(systemError("pipe"));
        m_wakeRead = wake[0];
        m_wakeWrite = wake[1];
        m_thread = std::thread([this] { serve(); });
    } catch (...) {
        release();
        throw;
    }
}

void Gateway::stop() {
    if (!m_thread.joinable())
        return;
    const char wake = 0;
    while (write(m_wakeWrite, &wake, 1) < 0 && errno == EINTR) {
    }
    m_thread.join();
    while (!m_channels.empty())
        closeChannel(m_channels.back().transport);
    release();
}

void Gateway::takeLease() {
    m_leaseFd = open(kLeaseFile, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_leaseFd < 0)
        throw std::runtime_error(systemError(std::string("cannot open ") + kLeaseFile));
    while (flock(m_leaseFd, LOCK_EX) != 0)
        if (errno != EINTR)
            throw std::runtime_error(systemError(std::string("cannot lock ") + kLeaseFile));
}

void Gateway::announcePort() {
    m_portmapperFd = listenOnLoopback(kPortmapperPort, true);
    if (m_portmapperFd >= 0)
        return;
    const std::string whyNotOurs = systemError("127.0.0.1:111");
    pmap_unset(DEVICE_CORE, DEVICE_CORE_VERSION);
    if (!pmap_set(DEVICE_CORE, DEVICE_CORE_VERSION, IPPROTO_TCP, m_corePort))
        throw std::runtime_error(whyNotOurs + ", and no portmapper there takes DEVICE_CORE");
    m_registered = true;
}

void Gateway::release() {
    if (m_registered)
        pmap_unset(DEVICE_CORE, DEVICE_CORE_VERSION);
    m_registered = false;
    if (m_haveResourceManager)
        m_visa.viClose(m_resourceManager);
    m_haveResourceManager = false;
    for (int* fd : {&m_wakeRead, &m_wakeWrite, &m_portmapperFd, &m_coreFd, &m_leaseFd}) {
        if (*fd >= 0)
            close(*fd); // the lease file's lock goes with its descriptor
        *fd = -1;
    }
    m_corePort = 0;
    if (m_leased) {
        std::lock_guard lock(gLeaseMutex);
        gLeased = m_leased = false;
    }
}

void Gateway::serve() {
    tServing = this;
    for (;;) {
        std::vector<pollfd> fds{{m_wakeRead, POLLIN, 0}, {m_coreFd, POLLIN, 0}, {m_portmapperFd, POLLIN, 0}};
        for (const Channel& channel : m_channels)
            fds.push_back({channel.transport->xp_fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents != 0)
            return;
        std::vector<Channel> ready;
        for (size_t i = 3; i < fds.size(); ++i)
            if (fds[i].revents != 0)
                ready.push_back(m_channels[i - 3]);
        if (fds[1].revents & POLLIN)
            accept(m_coreFd, false);
        if (fds[2].revents & POLLIN) // never for a negative descriptor: poll skips it
            accept(m_portmapperFd, true);
        for (const Channel& channel : ready)
            receive(channel);
    }
}

void Gateway::accept(int listenFd, bool portmapper) {
    const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    SVCXPRT* transport = svc_fd_create(fd, 0, 0);
    if (transport == nullptr) {
        close(fd);
        return;
    }
    m_channels.push_back({transport, portmapper});
}

// Takes the calls waiting on a connection, as svc_getreq_common() would, but answers them here instead
// of through libtirpc's process-wide table of programs, and notices when the connection ends.
void Gateway::receive(const Channel& channel) {
    SVCXPRT* transport = channel.transport;
    xprt_stat status;
    do {
        char credentials[2 * MAX_AUTH_BYTES + kClientCredSize];
        rpc_msg message{};
        message.rm_call.cb_cred.oa_base = credentials;
        message.rm_call.cb_verf.oa_base = credentials + MAX_AUTH_BYTES;
        svc_req request{};
        request.rq_clntcred = credentials + 2 * MAX_AUTH_BYTES;
        if (SVC_RECV(transport, &message)) {
            request.rq_xprt = transport;
            request.rq_prog = message.rm_call.cb_prog;
            request.rq_vers = message.rm_call.cb_vers;
            request.rq_proc = message.rm_call.cb_proc;
            request.rq_cred = message.rm_call.cb_cred;
            if (const auth_stat why = _authenticate(&request, &message); why != AUTH_OK)
                svcerr_auth(transport, why);
            else if (channel.portmapper)
                answerPortmapper(request, transport);
            else if (request.rq_prog != DEVICE_CORE)
                svcerr_noprog(transport);
            else if (request.rq_vers != DEVICE_CORE_VERSION)
                svcerr_progvers(transport, DEVICE_CORE_VERSION, DEVICE_CORE_VERSION);
            else
                device_core_1(&request, transport);
        }
        status = SVC_STAT(transport);
        if (status == XPRT_DIED) {
            closeChannel(transport);
            return;
        }
    } while (status == XPRT_MOREREQS);
}

// GETPORT (version 2) and GETADDR (versions 3 and 4) for DEVICE_CORE over TCP; every other program is
// not registered here.
void Gateway::answerPortmapper(svc_req& request, SVCXPRT* transport) {
    if (request.rq_prog != PMAPPROG) {
        svcerr_noprog(transport);
    } else if (request.rq_vers < PMAPVERS || request.rq_vers > RPCBVERS4) {
        svcerr_progvers(transport, PMAPVERS, RPCBVERS4);
    } else if (request.rq_proc == NULLPROC) {
        svc_sendreply(transport, xdrVoid(), nullptr);
    } else if (request.rq_proc != PMAPPROC_GETPORT) { // RPCBPROC_GETADDR has the same number
        svcerr_noproc(transport);
    } else if (request.rq_vers == PMAPVERS) {
        pmap query{};
        if (!svc_getargs(transport, reinterpret_cast<xdrproc_t>(xdr_pmap),
                         reinterpret_cast<caddr_t>(&query))) {
            svcerr_decode(transport);
            return;
        }
        u_long port = query.pm_prog == DEVICE_CORE && query.pm_vers == DEVICE_CORE_VERSION &&
                              query.pm_prot == IPPROTO_TCP
                          ? static_cast<u_long>(m_corePort)
                          : 0;
        svc_sendreply(transport, reinterpret_cast<xdrproc_t>(xdr_u_long), reinterpret_cast<caddr_t>(&port));
    } else {
        rpcb query{};
        if (!svc_getargs(transport, reinterpret_cast<xdrproc_t>(xdr_rpcb),
                         reinterpret_cast<caddr_t>(&query))) {
            svcerr_decode(transport);
            return;
        }
        std::string address; // an empty universal address: not registered
        if (query.r_prog == DEVICE_CORE && query.r_vers == DEVICE_CORE_VERSION && query.r_netid != nullptr &&
            std::strcmp(query.r_netid, "tcp") == 0)
            address =
                "127.0.0.1." + std::to_string(m_corePort >> 8) + "." + std::to_string(m_corePort & 0xFF);
        char* reply = address.data();
        svc_sendreply(transport, reinterpret_cast<xdrproc_t>(xdr_wrapstring),
                      reinterpret_cast<caddr_t>(&reply));
        svc_freeargs(transport, reinterpret_cast<xdrproc_t>(xdr_rpcb), reinterpret_cast<caddr_t>(&query));
    }
}

void Gateway::closeChannel(SVCXPRT* transport) {
    for (auto link = m_links.begin(); link != m_links.end();) {
        if (link->second.channel == transport) {
            m_visa.viClose(link->second.session);
            link = m_links.erase(link);
        } else {
            ++link;
        }
    }
    std::erase_if(m_channels, [transport](const Channel& channel) { return channel.transport == transport; });
    SVC_DESTROY(transport); // closes the socket
}

void Gateway::createLink(const Create_LinkParms& parms, Create_LinkResp& resp, SVCXPRT* channel) {
    const int address = gpibAddressOf(parms.device);
    const std::string resource = "GPIB0::" + std::to_string(address) + "::INSTR";
    ViSession session = 0;
    if (address < 0 ||
        m_visa.viOpen(m_resourceManager, resource.c_str(), VI_NO_LOCK, 0, &session) < VI_SUCCESS) {
        resp.error = kDeviceNotAccessible;
        return;
    }
    m_links[m_nextLink] = {session, channel};
    resp.lid = m_nextLink++;
    resp.maxRecvSize = kMaxRecvSize;
}

// Each call is one message: a trailing newline ends it and goes no further.
void Gateway::deviceWrite(const Device_WriteParms& parms, Device_WriteResp& resp) {
    const auto link = m_links.find(parms.lid);
    if (link == m_links.end()) {
        resp.error = kInvalidLink;
        return;
    }
    const ViSession session = link->second.session;
    ViUInt32 count = parms.data.data_len;
    if (count > 0 && parms.data.data_val[count - 1] == '\n')
        --count;
    m_visa.viSetAttribute(session, VI_ATTR_TMO_VALUE, parms.io_timeout);
    ViUInt32 written = 0;
    const ViStatus status =
        m_visa.viWrite(session, reinterpret_cast<const ViByte*>(parms.data.data_val), count, &written);
    resp.error = errorOf(status);
    resp.size = status < VI_SUCCESS ? written : parms.data.data_len;
}

void Gateway::deviceRead(const Device_ReadParms& parms, Device_ReadResp& resp) {
    const auto link = m_links.find(parms.lid);
    if (link == m_links.end()) {
        resp.error = kInvalidLink;
        return;
    }
    const ViSession session = link->second.session;
    const auto wanted = static_cast<ViUInt32>(std::min(parms.requestSize, kMaxReadSize));
    std::vector<ViByte> buffer(std::max<ViUInt32>(wanted, 1));
    m_visa.viSetAttribute(session, VI_ATTR_TMO_VALUE, parms.io_timeout);
    ViUInt32 got = 0;
    const ViStatus status = m_visa.viRead(session, buffer.data(), wanted, &got);
    resp.error = errorOf(status);
    if (status < VI_SUCCESS)
        return;
    resp.reason = status == VI_SUCCESS_MAX_CNT ? kReasonRequestCount : kReasonEnd;
    // Freed by xdr_free in device_core_1_freeresult once the reply is sent.
    resp.data.data_val = static_cast<char*>(std::malloc(std::max<ViUInt32>(got, 1)));
    std::memcpy(resp.data.data_val, buffer.data(), got);
    resp.data.data_len = got;
}

Device_ErrorCode Gateway::destroyLink(Device_Link lid) {
    const auto link = m_links.find(lid);
    if (link == m_links.end())
        return kInvalidLink;
    m_visa.viClose(link->second.session);
    m_links.erase(link);
    return kNoError;
}

} // namespace

// The core channel's procedures, called by rpcgen's dispatch on the serving thread. rpcgen leaves the
// result uninitialised; each procedure fills all of it and always answers.
extern "C" {

bool_t create_link_1_svc(Create_LinkParms* parms, Create_LinkResp* resp, svc_req* request) {
    *resp = {};
    tServing->createLink(*parms, *resp, request->rq_xprt);
    return TRUE;
}

bool_t device_write_1_svc(Device_WriteParms* parms, Device_WriteResp* resp, svc_req*) {
    *resp = {};
    tServing->deviceWrite(*parms, *resp);
    return TRUE;
}

bool_t device_read_1_svc(Device_ReadParms* parms, Device_ReadResp* resp, svc_req*) {
    *resp = {};
    tServing->deviceRead(*parms, *resp);
    return TRUE;
}

bool_t destroy_link_1_svc(Device_Link* lid, Device_Error* resp, svc_req*) {
    resp->error = tServing->destroyLink(*lid);
    return TRUE;
}

// A GPIB gateway in front of the VISA calls has no status byte, trigger, clear, remote/local, locks,
// service requests, interrupt channel or gateway commands to offer.
bool_t device_readstb_1_svc(Device_GenericParms*, Device_ReadStbResp* resp, svc_req*) {
    *resp = {kNotSupported, 0};
    return TRUE;
}

bool_t device_trigger_1_svc(Device_GenericParms*, Device_Error* resp, svc_req*) {
    resp->error = kNotSupported;
    return TRUE;
}

bool_t device_clear_1_svc(Device_GenericParms*, Device_Error* resp, svc_req*) {
    resp->error = kNotSupported;
    return TRUE;
}

bool_t device_remote_1_svc(Device_GenericParms*, Device_Error* resp, svc_req*) {
    resp->error = kNotSupported;
    return TRUE;
}

bool_t device_local_1_svc(Device_GenericParms*, Device_Error* resp, svc_req*) {
    resp->error = kNotSupported;
    return TRUE;
}

bool_t device_lock_1_svc(Device_LockParms*, Device_Error* resp, svc_req*) {
    resp->error = kNotSupported;
    return TRUE;
}

bool_t device_unlock_1_svc(Device_Link*, Device_Error* resp, svc_req*) {
    resp->error = kNotSupported;
    return TRUE;
}

bool_t device_enable_srq_1_svc(Device_EnableSrqParms*, Device_Error* resp, svc_req*) {
    resp->error = kNotSupported;
    return TRUE;
}

bool_t device_docmd_1_svc(Device_DocmdParms*, Device_DocmdResp* resp, svc_req*) {
    *resp = {};
    resp->error = kNotSupported;
    return TRUE;
}

bool_t create_intr_chan_1_svc(Device_RemoteFunc*, Device_Error* resp, svc_req*) {
    resp->error = kNotSupported;
    return TRUE;
}

bool_t destroy_intr_chan_1_svc(void*, Device_Error* resp, svc_req*) {
    resp->error = kNotSupported;
    return TRUE;
}

int device_core_1_freeresult(SVCXPRT*, xdrproc_t xdrResult, caddr_t result) {
    xdr_free(xdrResult, result);
    return 1;
}

} // extern "C"

struct Vxi11BenchServer::Impl : Gateway {
    using Gateway::Gateway;
};

Vxi11BenchServer::Vxi11BenchServer(VisaLibrary& visa) : m_impl(std::make_unique<Impl>(visa)) {}

Vxi11BenchServer::~Vxi11BenchServer() {
    stop();
}

void Vxi11BenchServer::start() {
    if (port() == 0)
        m_impl->start();
}

void Vxi11BenchServer::stop() {
    m_impl->stop();
}

int Vxi11BenchServer::port() const {
    return m_impl->port();
}
