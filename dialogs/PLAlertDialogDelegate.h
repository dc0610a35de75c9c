#pragma once
// The client of an alert dialog: told which button (tag 0, 1 or 2) closed it.

class PLAlertDialog;

class PLAlertDialogDelegate {
public:
    virtual ~PLAlertDialogDelegate() = default;
    virtual void alertDialogFirstButtonPressed(PLAlertDialog* dialog) = 0;
    virtual void alertDialogSecondButtonPressed(PLAlertDialog* dialog) = 0;
    virtual void alertDialogThirdButtonPressed(PLAlertDialog* dialog) = 0;
};
