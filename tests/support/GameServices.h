#pragma once
// The game's process-wide objects, dropped between tests so each test
// starts from a fresh launch's state.

namespace testsupport {

void resetGameServices();

} // namespace testsupport
