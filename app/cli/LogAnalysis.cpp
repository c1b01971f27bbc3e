// SPDX-License-Identifier: MIT
// Headless "Read From File".
#include "LogAnalysis.h"

LogAnalysis::LogAnalysis(ProgramState& state, std::ostream& messageEcho)
    : m_state(state), m_messenger(&messageEcho),
      m_fit(state.record, state.fit, m_chart, m_kelvane, m_messenger, m_indicators),
      m_actions(state.record, state.fit, m_chart, m_fit, m_messenger) {}

bool LogAnalysis::run(const std::string& path, std::optional<int> limitIndex) {
    m_actions.initializeValues();
    const bool read = m_actions.analyzeLogFile(path);
    if (limitIndex)
        m_actions.pickExtrapolationLimit(*limitIndex);
    return read;
}

bool LogAnalysis::errorShown() const {
    for (const auto& m : m_messenger.messages())
        if (m.text.rfind("Coeff of Determination for ", 0) != 0)
            return true;
    return false;
}
