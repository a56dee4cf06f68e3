// The one way keys are read: the close key, or a signal telling the process to
// end, ends the program from any wait.
#include "platform/keys.h"

#include <csignal>

#include "platform/display.h"

namespace {

volatile std::sig_atomic_t endSignal = 0;

extern "C" void noteEndSignal(int) { endSignal = 1; }

}  // namespace

void watchEndSignals() {
    struct sigaction action {};
    action.sa_handler = noteEndSignal;
    sigemptyset(&action.sa_mask);
    // Slow system calls are restarted: the flag is read at the next key poll.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

bool endSignalled() { return endSignal != 0; }
void clearEndSignal() { endSignal = 0; }

std::string takeKey(Display& display) {
    if (endSignalled()) throw QuitRequest{};
    std::string key = display.pollKey();
    if (key == Key::kClose) throw QuitRequest{};
    return key;
}
