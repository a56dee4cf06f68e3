// The one way keys are read: the close key ends the program from any wait.
#include "platform/keys.h"

#include "platform/display.h"

std::string takeKey(Display& display) {
    std::string key = display.pollKey();
    if (key == Key::kClose) throw QuitRequest{};
    return key;
}
