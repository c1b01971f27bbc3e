// SPDX-License-Identifier: MIT
// A fake VISA bus for driver tests: it records every call and answers each query from a script.
#pragma once

#include "Visa.h"

#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

class ScriptedVisa : public VisaLibrary {
public:
    static constexpr ViSession kResourceManager = 1;
    static constexpr ViSession kInstrument = 2;

    ViStatus openDefaultRMStatus = VI_SUCCESS;
    ViStatus openStatus = VI_SUCCESS;
    ViStatus setAttributeStatus = VI_SUCCESS;
    ViStatus closeStatus = VI_SUCCESS;
    std::set<std::string> failingWrites; // commands whose write times out

    // Replies to a query, given in order; the last one repeats. A query without replies times out.
    void answer(const std::string& query, std::deque<std::string> replies) {
        m_replies[query] = std::move(replies);
    }
    // Raw bytes and status for the next read, ahead of the script.
    void nextRead(ViStatus status, std::string bytes) { m_raw.push_back({status, std::move(bytes)}); }

    // "write CMD", "read", "open NAME", "attr HEX=VALUE", "close N", "openRM", in call order.
    std::vector<std::string> calls;
    std::vector<std::string> writes() const {
        std::vector<std::string> w;
        for (const std::string& c : calls)
            if (c.starts_with("write "))
                w.push_back(c.substr(6));
        return w;
    }

    ViStatus viOpenDefaultRM(ViSession* rm) override {
        calls.push_back("openRM");
        *rm = kResourceManager;
        return openDefaultRMStatus;
    }
    ViStatus viOpen(ViSession, const char* name, ViAccessMode mode, ViUInt32 timeout,
                    ViSession* vi) override {
        calls.push_back("open " + std::string(name) + " " + std::to_string(mode) + " " +
                        std::to_string(timeout));
        *vi = kInstrument;
        return openStatus;
    }
    ViStatus viSetAttribute(ViObject, ViAttr attribute, ViAttrState value) override {
        char text[64];
        std::snprintf(text, sizeof text, "attr %X=%llu", attribute, static_cast<unsigned long long>(value));
        calls.push_back(text);
        return setAttributeStatus;
    }
    ViStatus viWrite(ViSession, const ViByte* buffer, ViUInt32 count, ViUInt32* written) override {
        const std::string command(reinterpret_cast<const char*>(buffer), count);
        calls.push_back("write " + command);
        if (failingWrites.count(command) != 0) {
            m_last.clear(); // the instrument never heard it, so it has nothing to answer
            return VI_ERROR_TMO;
        }
        m_last = command;
        *written = count;
        return VI_SUCCESS;
    }
    ViStatus viRead(ViSession, ViByte* buffer, ViUInt32 count, ViUInt32* read) override {
        calls.push_back("read");
        *read = 0;
        std::string bytes;
        ViStatus status = VI_SUCCESS;
        if (!m_raw.empty()) {
            status = m_raw.front().status;
            bytes = m_raw.front().bytes;
            m_raw.pop_front();
        } else {
            auto it = m_replies.find(m_last);
            if (it == m_replies.end() || it->second.empty())
                return VI_ERROR_TMO;
            bytes = it->second.front() + "\n";
            if (it->second.size() > 1)
                it->second.pop_front();
        }
        const size_t n = std::min<size_t>(count, bytes.size());
        std::memcpy(buffer, bytes.data(), n);
        *read = static_cast<ViUInt32>(n);
        return status;
    }
    ViStatus viClose(ViObject object) override {
        calls.push_back("close " + std::to_string(object));
        return closeStatus;
    }

private:
    struct Raw {
        ViStatus status;
        std::string bytes;
    };
    std::map<std::string, std::deque<std::string>> m_replies;
    std::deque<Raw> m_raw;
    std::string m_last;
};
