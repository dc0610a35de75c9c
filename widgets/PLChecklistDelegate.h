#pragma once
// Told when the diagnosis checklist starts to close.

class PLChecklistDelegate {
public:
    virtual ~PLChecklistDelegate() = default;
    // Called with 0 before the closing animation runs.
    virtual void checklistButtonPressed(int button) = 0;
};
