#pragma once
// A client of the parental gate. The client hands the gate an item id and
// asks it to show; once an adult has passed the gate, the gate calls back
// with that id and the client performs the action the id stands for. A
// guarded action is never performed any other way.

class PLParentalGateDelegate {
public:
    virtual ~PLParentalGateDelegate() = default;
    // An adult passed the gate for `itemId`; ids the client did not issue
    // are to be ignored.
    virtual void gotValidSwipe(int itemId) = 0;
};
