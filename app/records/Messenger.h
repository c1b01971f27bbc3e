// SPDX-License-Identifier: MIT
// Where operations report to the user: a modal message with an OK button.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// What a message is: an error (an operation failed), a warning (it went on, but the user should know),
// or plain information.
enum class Severity { Error, Warning, Information };

// A message as it was raised.
struct Message {
    std::string text;
    std::string title; // empty: the application's own
    Severity severity = Severity::Error;

    bool operator==(const Message&) const = default;
};

class Messenger {
public:
    virtual ~Messenger() = default;
    // Shows `text` and returns when the user has closed it. An empty title means the application's own.
    virtual void showMessage(const std::string& text, const std::string& title = {},
                             Severity severity = Severity::Error) = 0;
};

// Keeps every message in order, and optionally echoes each one to a stream (a terminal) as it arrives,
// with its control characters made visible.
class RecordingMessenger : public Messenger {
public:
    explicit RecordingMessenger(std::ostream* echo = nullptr) : m_echo(echo) {}
    void showMessage(const std::string& text, const std::string& title = {},
                     Severity severity = Severity::Error) override;
    // Whether an error (not a warning or information) was shown.
    bool anyError() const;

    const std::vector<Message>& messages() const { return m_messages; }
    std::vector<std::string> texts() const;
    void clear() { m_messages.clear(); }

private:
    std::ostream* m_echo;
    std::vector<Message> m_messages;
};
