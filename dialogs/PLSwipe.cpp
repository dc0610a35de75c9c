/*
 * Makes autoreleased swipe objects; a caller that keeps one must retain it.
 */
#include "dialogs/PLSwipe.h"

PLSwipe* PLSwipe::create(int direction, int numberOfTouches)
{
    auto* swipe = new PLSwipe(direction, numberOfTouches);
    swipe->autorelease();
    return swipe;
}
