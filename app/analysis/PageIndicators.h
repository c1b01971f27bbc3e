// SPDX-License-Identifier: MIT
// The bathtub page's busy pointer and progress bar, as the fit and the scan drive them.
#pragma once

class PageIndicators {
public:
    virtual ~PageIndicators() = default;
    virtual void setBusy(bool busy) = 0;
    virtual void setProgress(int percent) = 0;
};

// For headless use: nothing to show.
class NoPageIndicators : public PageIndicators {
public:
    void setBusy(bool) override {}
    void setProgress(int) override {}
};
