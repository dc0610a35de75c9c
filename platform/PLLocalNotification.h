#pragma once
// One reminder notification: its text, title, and the delay after which
// the platform shows it, counted from the moment it is registered (or,
// in relative mode, from a stored time stamp).

#include "engine/base/Ref.h"

#include <cstdint>
#include <string>

class PLLocalNotification : public engine::Ref {
public:
    static PLLocalNotification* create();

    const std::string& getId() const { return _id; }
    void setId(const std::string& id) { _id = id; }
    const std::string& getMessage() const { return _message; }
    void setMessage(const std::string& message) { _message = message; }
    // The record's own title, or the manager's default title when it has none.
    std::string getTitle() const;
    void setTitle(const std::string& title) { _title = title; }
    const std::string& getRepeatInterval() const { return _repeatInterval; }
    void setRepeatInterval(const std::string& interval) { _repeatInterval = interval; }

    // Seconds from scheduling.
    float getTime() const { return _time; }
    void setTime(float seconds) { _time = seconds; }
    float getInitialTime() const { return _initialTime; }
    // Sets the configured delay and the delay itself.
    void setInitialTime(float seconds);

    bool getIsRelativeToTimeStamp() const { return _relativeToTimeStamp; }
    void setIsRelativeToTimeStamp(bool relative) { _relativeToTimeStamp = relative; }
    std::int64_t getFromTimeStamp() const { return _fromTimeStamp; }
    void setFromTimeStamp(std::int64_t seconds) { _fromTimeStamp = seconds; }

    int getBadgeNumber() const { return _badgeNumber; }
    void setBadgeNumber(int number) { _badgeNumber = number; }
    bool getShouldRepeat() const { return _shouldRepeat; }
    void setShouldRepeat(bool repeat) { _shouldRepeat = repeat; }
    bool getShouldSetBadgeNumber() const { return _shouldSetBadgeNumber; }
    void setShouldSetBadgeNumber(bool set) { _shouldSetBadgeNumber = set; }
    bool getShouldIncrementBadgeNumber() const { return _shouldIncrementBadgeNumber; }
    void setShouldIncrementBadgeNumber(bool increment) { _shouldIncrementBadgeNumber = increment; }

    // Relative mode: time = initial time - (now - from time stamp), in the
    // clock of PLUtil::getCurrentUnixTimeStamp(); may come out negative.
    void calculateRelativeTime();

private:
    PLLocalNotification() = default;
    ~PLLocalNotification() override = default;

    std::string _id;
    std::string _message;
    std::string _title;
    std::string _repeatInterval;
    float _time = 0;
    float _initialTime = 0;
    bool _relativeToTimeStamp = false;
    std::int64_t _fromTimeStamp = 0;
    int _badgeNumber = 0;
    bool _shouldRepeat = false;
    bool _shouldSetBadgeNumber = false;
    bool _shouldIncrementBadgeNumber = true;
};
