#pragma once
// Told when a drag on a PLScrollViewWithMenu begins and ends.

class PLScrollViewWithMenuDelegate {
public:
    virtual ~PLScrollViewWithMenuDelegate() = default;
    virtual void scrollingBegan() = 0;
    virtual void scrollingEnded() = 0;
};
