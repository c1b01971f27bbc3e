// SPDX-License-Identifier: MIT
// A record, the fit and the real numeric library for the fit's tests: the outcome's figures, messages
// and curves land where the tests look, as the session puts them.
#pragma once

#include "BathtubFit.h"
#include "FitResults.h"
#include "KelvaneLibrary.h"
#include "MeasurementRecord.h"
#include "Messenger.h"
#include "RecordBuilder.h"

#include <gtest/gtest.h>

class FitFixture : public testing::Test {
protected:
    MeasurementRecord record;
    FitMethod method;
    FitOutcome outcome;
    const FitResults& fit = outcome.results;
    KelvaneLibrary kelvane;
    RecordingMessenger messages;

    void idealEye() { record = idealEyeRecord(); }

    // Fits the record as it stands (its eye geometry as it is); the messages are recorded, the counts
    // go back to the record.
    const FitOutcome& fitAsIs(bool suppressWarnings = false, KelvaneLibrary* library = nullptr) {
        outcome = BathtubFit(library ? *library : kelvane).fit(record, method, !suppressWarnings);
        for (const Message& m : outcome.messages)
            messages.showMessage(m.text, m.title, m.severity);
        record.leftPointCount = outcome.leftPointCount;
        record.rightPointCount = outcome.rightPointCount;
        return outcome;
    }

    // Derives the eye geometry and fits.
    const FitOutcome& analyze(bool suppressWarnings = false) {
        deriveEyeGeometry(record);
        return fitAsIs(suppressWarnings);
    }
};
