#pragma once
// Receives the reward of a watched rewarded video instead of the
// "REWARD_PLAYER_FOR_WATCHING" event.

class PLAdMobWrapperRewardedDelegate {
public:
    virtual void rewardPlayerForWatching(int amount) = 0;

protected:
    ~PLAdMobWrapperRewardedDelegate() = default;
};
