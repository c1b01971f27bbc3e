// SPDX-License-Identifier: MIT
// The local wall clock, injected so that time stamps can be pinned in tests.
#pragma once

struct LocalDateTime {
    int year = 0;
    int month = 0; // 1..12
    int day = 0;   // 1..31
    int hour = 0;  // 0..23
    int minute = 0;
    int second = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalDateTime now() const = 0;
};

class SystemClock : public Clock {
public:
    LocalDateTime now() const override;
};

class FixedClock : public Clock {
public:
    explicit FixedClock(LocalDateTime t) : m_time(t) {}
    LocalDateTime now() const override { return m_time; }
    void set(LocalDateTime t) { m_time = t; }

private:
    LocalDateTime m_time;
};
