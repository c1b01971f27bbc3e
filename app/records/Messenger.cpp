// SPDX-License-Identifier: MIT
// Message recording for the headless tool and the tests.
#include "Messenger.h"

#include "TerminalText.h"

#include <ostream>

// Every message is kept, whatever its severity; when an echo stream is set, the title (if any) and
// the text are also written to it through terminalSafe, one line per message.
void RecordingMessenger::showMessage(const std::string& text, const std::string& title, Severity severity) {
    m_messages.push_back({text, title, severity});
    if (m_echo != nullptr) {
        if (!title.empty())
            *m_echo << terminalSafe(title) << ": ";
        *m_echo << terminalSafe(text) << '\n';
    }
}

std::vector<std::string> RecordingMessenger::texts() const {
    std::vector<std::string> result;
    result.reserve(m_messages.size());
    for (const Message& m : m_messages)
        result.push_back(m.text);
    return result;
}

// True as soon as one kept message has Error severity; warnings alone, or no messages, give false.
bool RecordingMessenger::anyError() const {
    for (const Message& m : m_messages)
        if (m.severity == Severity::Error)
            return true;
    return false;
}
