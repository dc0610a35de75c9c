#pragma once
// The promotion system's entry point. Only a placeholder for now: the
// loading scene creates it at start-up, and it does nothing yet.

class PLCollect {
public:
    static PLCollect* sharedInstance();

private:
    PLCollect();
};
